/*
 * Rewrites the engine's SQL text into the form its predecessor ran, by plain string edits and
 * without parsing the SQL. Screenshot searches get a fixed statement, similarity searches pass
 * through unchanged, and clause searches have their ORDER BY shortened and their nested tag
 * sub-selects turned into joins. The edits match exact text, so wording that the checks do not
 * recognise ends the process through die.
 */
#include "support/previous_search_sql.h"

#include <cstdio>
#include <cstdlib>

namespace lumivex_bench {

const char kPreviousScreenshotCountSql[] =
    "SELECT COUNT(*) as total_cnt, CAST(SUM(distinct_file_size) AS BIGINT) as total_size FROM ( SELECT DISTINCT "
    "image_filelist.fid, image_filelist.file_size AS distinct_file_size FROM image_filelist INNER JOIN "
    "image_face_relation_tags ON image_face_relation_tags.fid = image_filelist.fid WHERE "
    "image_face_relation_tags.tag_id = 22 )";

// Here date_taken is column 7 and local_mtime column 8, the positions that pictures reads for this
// search.
const char kPreviousScreenshotListSql[] =
    "SELECT DISTINCT a.server_path, a.file_name, a.fid, a.file_md5, a.file_size, a.file_category, a.mtime, "
    "a.date_taken, a.local_mtime FROM image_filelist AS a INNER JOIN image_face_relation_tags AS b ON a.fid = b.fid "
    "WHERE b.tag_id = 22 ORDER by a.date_taken DESC limit :start_index,:total_count";

namespace {

[[noreturn]] void die(const std::string& message, const std::string& sql) {
    std::fprintf(stderr, "bench: %s in %s\n", message.c_str(), sql.c_str());
    std::exit(1);
}

// The position of the parenthesis that closes the one at `open`; quoted
// texts are skipped.
size_t closing_parenthesis(const std::string& sql, size_t open) {
    int depth = 0;
    bool quoted = false;
    for (size_t i = open; i < sql.size(); ++i) {
        char c = sql[i];
        if (c == '\'') {
            // A doubled quote inside a text flips the flag twice, so 'it''s (' stays quoted and
            // its parenthesis is not counted.
            quoted = !quoted;
        } else if (!quoted && c == '(') {
            ++depth;
        } else if (!quoted && c == ')' && --depth == 0) {
            return i;
        }
    }
    die("unbalanced parentheses", sql);
}

// Every sub-select of the form [+]`head` ... "))" becomes `previous` ... ")".
void replace_sub_selects(std::string& sql, const std::string& head, const std::string& previous) {
    // Offset within head of the inner opening parenthesis, the one whose partner has to go.
    const size_t inner = head.rfind("(SELECT tag_id");
    for (size_t at = sql.find(head); at != std::string::npos; at = sql.find(head, at)) {
        // The join needs one level fewer. The erased character lies behind the head, so `at` stays
        // valid for the replacement below: "IN (.. IN (.. x))" ends as "IN (.. x)".
        sql.erase(closing_parenthesis(sql, at + inner), 1);
        // A leading + goes too, since in SQLite it keeps the term from using an index.
        size_t start = at > 0 && sql[at - 1] == '+' ? at - 1 : at;
        sql.replace(start, at - start + head.size(), previous);
        at = start + previous.size();
    }
}

void replace_once(std::string& sql, const std::string& from, const std::string& to) {
    size_t at = sql.find(from);
    if (at == std::string::npos) {
        die("no \"" + from + "\"", sql);
    }
    sql.replace(at, from.size(), to);
}

}  // namespace

std::string previous_search_sql(const std::string& sql, int search_type) {
    if (search_type == 3) {
        return kPreviousScreenshotCountSql;
    }
    if (search_type == 4) {
        return kPreviousScreenshotListSql;
    }
    if (search_type == 2) {
        return sql;
    }
    std::string previous = sql;
    replace_once(previous, " ORDER by date_taken DESC, fid ASC limit", " ORDER by date_taken DESC limit");
    replace_sub_selects(
        previous,
        "fid IN (SELECT fid FROM image_face_relation_tags WHERE tag_id IN (SELECT tag_id FROM tags_info AS c WHERE ",
        "fid IN (SELECT fid FROM image_face_relation_tags AS b INNER JOIN tags_info AS c ON b.tag_id = c.tag_id "
        "WHERE ");
    replace_sub_selects(
        previous,
        "fid IN (SELECT fid FROM image_face_relation_tags WHERE tag_id IN (SELECT tag_id FROM face_remark AS c WHERE ",
        "fid IN (SELECT fid FROM image_face_relation_tags AS b INNER JOIN face_remark AS c ON b.tag_id = c.tag_id "
        "WHERE ");
    // The joined forms do not contain this text, so a match means a sub-select that neither call
    // converted.
    if (previous.find("tag_id IN (SELECT") != std::string::npos) {
        die("a sub-select of an unknown form", sql);
    }
    return previous;
}

}  // namespace lumivex_bench

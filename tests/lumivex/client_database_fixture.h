#ifndef LUMIVEX_TESTS_LUMIVEX_CLIENT_DATABASE_FIXTURE_H
#define LUMIVEX_TESTS_LUMIVEX_CLIENT_DATABASE_FIXTURE_H

#include <string>

namespace quendra::drovik::lumivex::test {

// The tables of lumivex.db as an earlier client version wrote them, written
// here independently of the component so that the component is checked
// against the stored format rather than against itself.
extern const char* const g_client_lumivex_schema;

// Runs SQL on a database file through the plain SQLite API; false on an error.
bool write_database(const std::string& database, const std::string& sql);

// Every schema entry and every table's rows of a database file, or "" when
// it cannot be read.
std::string database_snapshot(const std::string& database);

// A picture row of image_filelist with the columns the searches read.
std::string picture_row_sql(long long fid, long long date_taken, const std::string& server_path,
                            const std::string& city);

// Writes picvector.db in `dir` (ending in '/') through the vector store's own
// pool, then `count` pictures (fids 1 to count) that all carry the one code
// "c" and the vector [1,0,0,0]; false on an error.
bool write_shared_code_vectors(const std::string& dir, int count);

// A similarity search that names the code "c" `repeats` times: on a library
// of write_shared_code_vectors every picture is a candidate matched that many
// times over, which with 1,000 repeats and 3,000 pictures keeps one search
// busy for seconds.
std::string shared_code_similarity_query(int repeats);

}  // namespace quendra::drovik::lumivex::test

#endif

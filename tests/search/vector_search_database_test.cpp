/*
 * Checks the match expressions, filtering and ranking of VectorSearchDatabase. Two tests look at
 * the built query text alone. The fixture tests write rows with write_vectors, then open the
 * search on the same folder and send JSON requests through run(). Expected rankings come from
 * score(), which works from the same number texts that the rows and the query hold. The last test
 * writes no rows, so the search meets a file without its table.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "base/util.h"
#include "search/vector_search_database.h"
#include "search_test_library.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

using boost::property_tree::ptree;

namespace {

ptree request(const std::string& json) { return base::util::convert_string_to_ptree(json); }

// Fixes the text to four decimals, so 0.25 becomes "0.2500". Rows, queries and score() all start
// from this text, which keeps the rounding out of the comparison.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.4f", value);
    return text;
}

// Leaves the elements unquoted, so {"1","0"} becomes [1,0].
std::string vector_json(const std::vector<std::string>& numbers) {
    std::string out = "[";
    for (size_t i = 0; i < numbers.size(); ++i) {
        out += (i > 0 ? "," : "") + numbers[i];
    }
    return out + "]";
}

// The similarity "lshsearch" gives, computed here from the same texts.
double score(const std::vector<std::string>& query, const std::vector<std::string>& row) {
    // s is the squared distance, and it is squared once more below. Query {1,0,0} against row
    // {0.2,0,0} gives s = 0.64 and a score of 1 - 0.4096 / 4 = 0.8976. Equal vectors score 1, and
    // distant ones fall below zero. The row needs at least as many elements as the query.
    double s = 0.0;
    for (size_t i = 0; i < query.size(); ++i) {
        double d = std::strtod(query[i].c_str(), nullptr) - std::strtod(row[i].c_str(), nullptr);
        s += d * d;
    }
    return 1.0 - s * s / 4.0;
}

class VectorSearchTest : public ::testing::Test {
protected:
    void SetUp() override { capture.install(); }

    // Called by each test after its rows are written. A failed ASSERT here leaves only this
    // helper, and the test body goes on.
    void open() { ASSERT_EQ(0, search.initialize(dir.file("picvector.db").c_str(), nullptr, 0)); }
    void TearDown() override { search.close(); }

    // A wrong code is reported with the request text but does not end the test, so the caller
    // still gets whatever fids were filled in.
    std::vector<long long> run(const std::string& json, int expected_code = 0) {
        std::vector<long long> fids;
        EXPECT_EQ(expected_code, search.execute_search(request(json), fids)) << json;
        return fids;
    }

    // Members are destroyed in reverse order: the search goes first, then its folder, then the log
    // capture and the queues.
    QueuesRunning queues;
    LogCapture capture;
    TempDir dir;
    VectorSearchDatabase search;
};

}  // namespace

TEST(VectorSearchExpression, CodesBecomeQuotedAlternatives) {
    // Empty pieces between '#' signs vanish, so "###" yields no expression at all. Inner quotes
    // are doubled, and words such as OR stay plain text because each piece is quoted.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a#b#c", "\"a\" OR \"b\" OR \"c\""},
        {"#a##b#", "\"a\" OR \"b\""},
        {"solo", "\"solo\""},
        {"", ""},
        {"###", ""},
        {"say\"hi\"", "\"say\"\"hi\"\"\""},
        {"OR#NEAR#x*", "\"OR\" OR \"NEAR\" OR \"x*\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, VectorSearchDatabase::build_match_expression(c.first)) << c.first;
    }
}

TEST(VectorSearchExpression, VectorMemberBecomesABracketedList) {
    // 2e-3 comes back as it was spelled: elements are carried as text and not reformatted.
    EXPECT_EQ("[0.5,-1,2e-3]", VectorSearchDatabase::build_vector_text(request(R"({"vector":[0.5,-1,2e-3]})")));
    EXPECT_EQ("", VectorSearchDatabase::build_vector_text(request(R"({"vector":[]})")));
    EXPECT_EQ("", VectorSearchDatabase::build_vector_text(request(R"({"lsh":"a"})")));
}

TEST_F(VectorSearchTest, CodesThatLookLikeQuerySyntaxMatchAsCodes) {
    // Every row holds the vector the query sends, so each similarity is 1 and passes 0.5. Only the
    // codes decide which fids return.
    const std::vector<std::string> unit = {"1", "0"};
    write_vectors(dir.dir(), {vector_record(1, "OR#n1", unit), vector_record(2, "a-b#n2", unit),
                              vector_record(3, "x*#n3", unit), vector_record(4, "xyz#a#b", unit),
                              vector_record(5, "NEAR#n5", unit), vector_record(6, "lsh:q#n6", unit),
                              vector_record(7, "q", unit), vector_record(8, "(p)#\"d\"", unit)});
    // A fatal failure inside a helper returns only from that helper, so the test has to stop
    // itself here.
    ASSERT_FALSE(HasFatalFailure());
    open();
    // Codes match whole: "q" finds row 7 but not "lsh:q" in row 6, and "x" finds neither "x*" nor
    // "xyz". The keys are pasted into JSON text, which is why the quotes around d carry an extra
    // backslash.
    const std::vector<std::pair<std::string, std::vector<long long>>> cases = {
        {"OR", {1}}, {"a-b", {2}}, {"x*", {3}}, {"NEAR", {5}}, {"lsh:q", {6}}, {"(p)", {8}}, {"\\\"d\\\"", {8}},
        {"a", {4}},  {"q", {7}},   {"x", {}},
    };
    for (const auto& c : cases) {
        std::vector<long long> fids = run(R"({"confidence":0.5,"hitcount":1,"vector":[1,0],"lsh":")" + c.first + "\"}");
        std::sort(fids.begin(), fids.end());
        EXPECT_EQ(c.second, fids) << c.first;
    }
}

TEST_F(VectorSearchTest, AtMostTheThousandBestComeBackBestFirst) {
    // 1200 candidates sharing one code, each with its own score.
    std::vector<ptree> records;
    std::vector<std::pair<double, long long>> expected;
    for (int i = 0; i < 1200; ++i) {
        // 7 and 1200 share no factor, so i * 7 % 1200 takes each value from 0 to 1199 once. The
        // first elements run from 0.2000 to 0.7995 in shuffled order, all distinct at four
        // decimals, so there are no ties and insertion order cannot pass for ranking.
        std::string first = number(0.2 + 0.0005 * ((i * 7) % 1200));
        records.push_back(vector_record(1000 + i, "k#other" + std::to_string(i % 5), {first, "0", "0"}));
        expected.push_back(std::make_pair(score({"1", "0", "0"}, {first, "0", "0"}), 1000 + i));
    }
    write_vectors(dir.dir(), records);
    ASSERT_FALSE(HasFatalFailure());
    open();
    // Sorting through reverse iterators puts the highest score first. The 200 rows with the
    // smallest first elements fall outside the expected thousand, though they too score above the
    // confidence of 0.
    std::sort(expected.rbegin(), expected.rend());
    std::vector<long long> best;
    for (size_t i = 0; i < 1000; ++i) {
        best.push_back(expected[i].second);
    }
    EXPECT_EQ(best, run(R"({"confidence":0.0,"hitcount":1,"vector":[1,0,0],"lsh":"k"})"));
}

TEST_F(VectorSearchTest, ResultsEqualABruteForceOverTheSameCandidates) {
    // Random vectors and codes from a small alphabet, so that rows share codes,
    // hold a code twice, or repeat another row's hash text and vector.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> element(-1.0, 1.0);
    std::uniform_int_distribution<int> code(0, 11);
    const int dimension = 8;
    std::vector<std::vector<std::string>> vectors;
    std::vector<std::vector<std::string>> codes;
    std::vector<ptree> records;
    for (int i = 0; i < 400; ++i) {
        // Every tenth row copies the one three before it: i = 9 repeats i = 6. The index never
        // goes negative because the first copy is made at 9.
        if (i % 10 == 9) {
            vectors.push_back(vectors[static_cast<size_t>(i - 3)]);
            codes.push_back(codes[static_cast<size_t>(i - 3)]);
        } else {
            std::vector<std::string> vector;
            for (int d = 0; d < dimension; ++d) {
                vector.push_back(number(element(random) * 0.4));
            }
            std::vector<std::string> row_codes;
            for (int k = 0; k < 4; ++k) {
                row_codes.push_back("k" + std::to_string(code(random)));
            }
            vectors.push_back(vector);
            codes.push_back(row_codes);
        }
        std::string lsh;
        for (const std::string& c : codes.back()) {
            lsh += (lsh.empty() ? "" : "#") + c;
        }
        records.push_back(vector_record(i + 1, lsh, vectors.back()));
    }
    write_vectors(dir.dir(), records);
    ASSERT_FALSE(HasFatalFailure());
    open();

    // The query repeats a code: each of its phrases counts its own hits.
    const std::vector<std::string> query_codes = {"k1", "k3", "k5", "k3"};
    // This is the vector of fid 18, so that row scores exactly 1 if its codes make it a candidate.
    const std::vector<std::string> query_vector = vectors[17];
    for (int hitcount : {1, 2, 3}) {
        for (double confidence : {-0.5, 0.2, 0.8}) {
            std::map<long long, double> expected;
            for (size_t row = 0; row < records.size(); ++row) {
                int hits = 0;
                for (const std::string& q : query_codes) {
                    // Hits multiply when both sides repeat a code. A row with k3, k3, k1, k0
                    // counts 1 for k1, 0 for k5 and 2 for each of the two k3 phrases, 5 in all.
                    hits += static_cast<int>(std::count(codes[row].begin(), codes[row].end(), q));
                }
                if (hits == 0) {
                    continue;  // not a candidate: the full-text match fails
                }
                // Too few hits set the similarity to 0 and do not drop the row. At confidence -0.5
                // such a row is still expected, while at 0.2 or 0.8 it is not. The comparison is
                // strict.
                double similarity = hits >= hitcount ? score(query_vector, vectors[row]) : 0.0;
                if (similarity > confidence) {
                    expected[static_cast<long long>(row + 1)] = similarity;
                }
            }
            char json[256];
            std::snprintf(json, sizeof(json), R"({"confidence":%g,"hitcount":%d,"lsh":"k1#k3#k5#k3","vector":)",
                          confidence, hitcount);
            std::vector<long long> fids = run(json + vector_json(query_vector) + "}");
            SCOPED_TRACE(json);
            std::set<long long> got(fids.begin(), fids.end());
            // The set would hide a fid returned twice, so the sizes are compared first. A row
            // matching several phrases must come back once.
            EXPECT_EQ(fids.size(), got.size());
            std::set<long long> want;
            for (const auto& entry : expected) {
                want.insert(entry.first);
            }
            EXPECT_EQ(want, got);
            // Keeps a combination from passing with nothing to find.
            ASSERT_GT(want.size(), 0u);
            for (size_t i = 1; i < fids.size(); ++i) {
                // Copied rows tie, so equal neighbours are accepted in either order.
                EXPECT_GE(expected[fids[i - 1]], expected[fids[i]]) << "not best first at " << i;
            }
        }
    }
}

TEST_F(VectorSearchTest, FailuresAreReported) {
    // No lsh_code_table in the file.
    open();
    std::vector<long long> fids;
    EXPECT_NE(0, search.execute_search(request(R"({"confidence":0.5,"hitcount":1,"vector":[1],"lsh":"a"})"), fids));
    EXPECT_TRUE(fids.empty());
    // A request that does not qualify runs no SQL and succeeds.
    EXPECT_EQ(0, search.execute_search(request(R"({"hitcount":1,"vector":[1],"lsh":"a"})"), fids));
    // An empty tree yields 1 and a logged assertion, unlike the request above, which only lacks
    // its confidence and yields 0.
    EXPECT_EQ(1, search.execute_search(ptree(), fids));
    EXPECT_TRUE(capture.wait_for("ASSERT FAIL @ "));
    // TearDown closes again after this, so close() is also called on a search already closed.
    EXPECT_EQ(0, search.close());
    EXPECT_EQ(nullptr, search.native_connection());
    EXPECT_NE(0, search.execute_search(request(R"({"confidence":0.5,"hitcount":1,"vector":[1],"lsh":"a"})"), fids));
}

}  // namespace quendra::drovik::lumivex::test

// SPDX-License-Identifier: MIT
#include "toolkit/record/csv_logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"

namespace ts = testing_support;
namespace fs = std::filesystem;

namespace {

using testing_support::count_of;
using testing_support::lines_of;

// These two constants must change together: `header` is the three fixed fields followed by
// `columns`, joined with commas. The tests open logs with `columns` and compare the first line of
// the file with `header`, and their expected rows carry two value fields.
const std::vector<std::string> columns = {"rx_bytes", "tx_bytes"};
const std::string header = "timestamp,app,event,rx_bytes,tx_bytes";

// A time stamp shaped like 2024-05-01T12:00:00Z.
bool is_timestamp(const std::string& text) {
    // Each 'd' stands for one digit and every other character must match exactly. Only the shape
    // counts, so 9999-99-99T99:99:99Z would pass as well.
    const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
    // Equal lengths keep text[i] in range in the loop below.
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

// Cuts the line after the 20 characters of the time stamp. A line shorter than that fails
// `is_timestamp` first, so the second substr, which would throw past the end, is not reached.
// `values` is the raw text after the event: "," means two empty fields, as in
// ",airplot,shutdown,,".
bool is_row(const std::string& line, const std::string& event, const std::string& values) {
    return is_timestamp(line.substr(0, 20)) &&
           line.substr(20) == ",airplot," + event + "," + values;
}

// Takes the reason from strerror, so the expected text follows the wording of the platform the
// test runs on.
std::string open_error(const std::string& path, int error_number) {
    return "cannot open logging file " + path + ": " + std::strerror(error_number);
}

// Finds out by really creating a file, because mode bits alone don't decide the outcome for every
// user. O_EXCL makes the call fail if the name is already taken, so the file unlinked afterwards
// is the one made here.
bool can_create_in(const std::string& directory) {
    std::string probe = directory + "/airplot-probe";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

}  // namespace

TEST(CsvFormat, HeaderTimestampAndRows) {
    EXPECT_EQ(tilekit::csv_header(columns), header);
    EXPECT_EQ(tilekit::csv_header({}), "timestamp,app,event");

    struct Stamp {
        std::time_t time;
        const char* text;
    };
    // The stamps cover the epoch, a leap day in a century year divisible by 400, and 2147483648,
    // which is one second more than a signed 32-bit time can hold.
    for (const Stamp& s :
         {Stamp{0, "1970-01-01T00:00:00Z"}, Stamp{1714564800, "2024-05-01T12:00:00Z"},
          Stamp{951782400, "2000-02-29T00:00:00Z"}, Stamp{2147483648, "2038-01-19T03:14:08Z"},
          Stamp{4102444799, "2099-12-31T23:59:59Z"}}) {
        EXPECT_EQ(tilekit::csv_timestamp(s.time), s.text);
    }

    struct Row {
        std::size_t column_count;
        std::vector<std::string> values;
        const char* event;
        const char* expected;
    };
    // `column_count`, not the number of values, fixes the width of a row. With two columns, {"5"}
    // becomes "5," and {"1", "2", "3"} is cut to "1,2"; with none, the values vanish. A value
    // holding a comma, quote or line feed is quoted, and quotes inside it are doubled.
    const Row rows[] = {
        {2, {"123", "12"}, "sample", "2024-05-01T12:00:00Z,airplot,sample,123,12\n"},
        {2, {}, "shutdown", "2024-05-01T12:00:00Z,airplot,shutdown,,\n"},
        {2, {"5"}, "sample", "2024-05-01T12:00:00Z,airplot,sample,5,\n"},
        {2, {"1", "2", "3"}, "sample", "2024-05-01T12:00:00Z,airplot,sample,1,2\n"},
        {0, {"1"}, "start", "2024-05-01T12:00:00Z,airplot,start\n"},
        {1, {"a,b"}, "x", "2024-05-01T12:00:00Z,airplot,x,\"a,b\"\n"},
        {2,
         {"say \"hi\"", "two\nlines"},
         "x",
         "2024-05-01T12:00:00Z,airplot,x,\"say \"\"hi\"\"\",\"two\nlines\"\n"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(
            tilekit::csv_row("2024-05-01T12:00:00Z", "airplot", r.event, r.column_count, r.values),
            r.expected);
    }
}

// Opens a log over what the file held before, writes two rows and closes it.
TEST(CsvLoggerFiles, AppendsUnderTheHeaderOrRefuses) {
    struct Case {
        const char* name;
        std::optional<std::string> before;  // nullopt: no file
        bool refused;
        std::string kept;  // what must stay of the old content when appending
        bool writes_header;
        std::string quoted_line;  // the first line the refusal quotes
    };
    const std::string old_row = "2024-01-01T00:00:00Z,airplot,sample,1,2\n";
    const std::string long_line(5000, 'x');
    // An empty file counts as new and gets a header. Where the old content lacks its final line
    // feed, `kept` has one added: the cut row ending in "sam" must stay a line of its own instead
    // of running into the first new row. A header must match exactly, apart from a CRLF ending, or
    // the file is refused.
    const Case cases[] = {
        {"new file", std::nullopt, false, "", true, ""},
        {"empty file", "", false, "", true, ""},
        {"same header", header + "\n" + old_row, false, header + "\n" + old_row, false, ""},
        {"same header with CRLF", header + "\r\n" + old_row, false, header + "\r\n" + old_row,
         false, ""},
        {"header alone without line feed", header, false, header + "\n", false, ""},
        {"last row without line feed", header + "\n2024-01-01T00:00:00Z,airplot,sam", false,
         header + "\n2024-01-01T00:00:00Z,airplot,sam\n", false, ""},
        {"header of another program", "timestamp,app,event\n" + old_row, true, "", false,
         "timestamp,app,event"},
        {"header in other case", "TIMESTAMP,APP,EVENT,RX_BYTES,TX_BYTES\n", true, "", false,
         "TIMESTAMP,APP,EVENT,RX_BYTES,TX_BYTES"},
        {"header with extra column", header + ",extra\n", true, "", false, header + ",extra"},
        {"other text with CRLF", "hello\r\nworld\n", true, "", false, "hello"},
        {"empty first line", "\n" + header + "\n", true, "", false, ""},
        {"first line beyond the read limit", long_line + "\n", true, "", false,
         long_line.substr(0, 80) + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ts::TempDir dir;
        const std::string path = dir.file("log.csv");
        if (c.before) ts::write_file(path, *c.before);

        tilekit::CsvLogger logger;
        std::string error;
        bool opened = logger.open(path, "airplot", columns, error);
        if (c.refused) {
            EXPECT_FALSE(opened);
            EXPECT_FALSE(logger.is_open());
            EXPECT_EQ(error, "logging file " + path + " exists with different header '" +
                                 c.quoted_line + "', expected '" + header +
                                 "'; refusing to append/truncate");
            // After a refused open both calls must do nothing. A sample or "shutdown" row written
            // here would show up in the comparison with the old content below.
            logger.log({"1", "2"}, "sample");
            logger.close();
            EXPECT_EQ(ts::read_file(path), *c.before) << "a refused file stays as it was";
            continue;
        }
        ASSERT_TRUE(opened) << error;
        {
            // The caller holds the logger's mutex around log(). The inner scope releases it before
            // close(), which waits for the same mutex.
            std::lock_guard lock(logger.mutex());
            logger.log({"100", "7"}, "sample");
            logger.log({"123", "12"}, "sample");
        }
        logger.close();

        std::string content = ts::read_file(path);
        // In the accepted cases either old content is kept or a header is written, so this is
        // exactly what must stand before the new rows.
        std::string expected_start = c.kept + (c.writes_header ? header + "\n" : "");
        // This has to stop the test on a mismatch, since the next substr would throw if the
        // content were shorter than the expected start.
        ASSERT_EQ(content.substr(0, expected_start.size()), expected_start);
        std::vector<std::string> rows = lines_of(content.substr(expected_start.size()));
        // Two logged rows plus the "shutdown" row that close() adds.
        ASSERT_EQ(rows.size(), 3u) << content;
        EXPECT_TRUE(is_row(rows[0], "sample", "100,7")) << rows[0];
        EXPECT_TRUE(is_row(rows[1], "sample", "123,12")) << rows[1];
        EXPECT_TRUE(is_row(rows[2], "shutdown", ",")) << rows[2];
        EXPECT_EQ(content.back(), '\n');
    }
}

// The first run creates the file with its header; the second finds that header and appends below
// it. Each run adds a sample and a "shutdown" row, which makes 1 + 2 * 2 = 5 lines. The run number
// in the first value shows which run wrote a row.
TEST(CsvLoggerFiles, SecondRunAppendsWithoutASecondHeader) {
    ts::TempDir dir;
    const std::string path = dir.file("log.csv");
    for (int run = 0; run < 2; ++run) {
        tilekit::CsvLogger logger;
        std::string error;
        ASSERT_TRUE(logger.open(path, "airplot", columns, error)) << error;
        logger.log({std::to_string(run), "0"}, "sample");
        logger.close();
    }
    std::vector<std::string> lines = lines_of(ts::read_file(path));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], header);
    EXPECT_TRUE(is_row(lines[1], "sample", "0,0"));
    EXPECT_TRUE(is_row(lines[2], "shutdown", ","));
    EXPECT_TRUE(is_row(lines[3], "sample", "1,0"));
    EXPECT_TRUE(is_row(lines[4], "shutdown", ","));
}

// None of the three nested directories exists, so open() has to create the whole chain. With no
// rows logged, the file holds the header and the "shutdown" row.
TEST(CsvLoggerFiles, CreatesMissingDirectories) {
    ts::TempDir dir;
    const std::string path = dir.file("logs/2024/may/log.csv");
    tilekit::CsvLogger logger;
    std::string error;
    ASSERT_TRUE(logger.open(path, "airplot", columns, error)) << error;
    logger.close();
    std::vector<std::string> lines = lines_of(ts::read_file(path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], header);
}

TEST(CsvLoggerFiles, ReportsPathsThatCannotBeAppendedTo) {
    ts::TempDir dir;
    ts::write_file(dir.file("plain"), "some text\n");
    fs::create_directory(dir.file("folder"));
    struct Case {
        std::string path;
        int error_number;
    };
    // "plain" is a regular file, so nothing can be opened or created beneath it. The deeper path
    // needs a directory made first, and that failure must be reported with the same error and the
    // full log path.
    const Case cases[] = {
        {dir.file("folder"), EISDIR},  // opens for reading, so must fail at the append
        {dir.file("plain/log.csv"), ENOTDIR},
        {dir.file("plain/deeper/log.csv"), ENOTDIR},
    };
    for (const Case& c : cases) {
        tilekit::CsvLogger logger;
        std::string error;
        EXPECT_FALSE(logger.open(c.path, "airplot", columns, error)) << c.path;
        EXPECT_EQ(error, open_error(c.path, c.error_number));
        EXPECT_FALSE(logger.is_open());
        logger.close();
    }
    // Neither the failed opens nor the close() after them may leave a trace in what was there
    // before.
    EXPECT_EQ(ts::read_file(dir.file("plain")), "some text\n");
    EXPECT_TRUE(fs::is_empty(dir.file("folder")));
}

TEST(CsvLoggerFiles, ReportsAnUnwritableDirectory) {
    ts::TempDir dir;
    std::string read_only = dir.file("read-only");
    fs::create_directory(read_only);
    ::chmod(read_only.c_str(), 0555);
    // Root ignores permission bits; sysfs refuses new files even to root.
    if (can_create_in(read_only)) read_only = "/sys";
    // If even the fallback accepts new files, open() would have no reason to fail, so the test has
    // nothing to check.
    if (can_create_in(read_only)) GTEST_SKIP() << "no directory here refuses new files";
    const std::string path = read_only + "/log.csv";
    tilekit::CsvLogger logger;
    std::string error;
    EXPECT_FALSE(logger.open(path, "airplot", columns, error));
    EXPECT_EQ(error, open_error(path, EACCES));
}

TEST(CsvLoggerLifetime, ShutdownRowOnceAndNothingAfterIt) {
    ts::TempDir dir;
    const std::string path = dir.file("log.csv");
    tilekit::CsvLogger logger;
    std::string error;
    ASSERT_TRUE(logger.open(path, "airplot", columns, error)) << error;
    logger.log({"1", "2"}, "sample");
    // Reads the file while the logger is still open, so a row held back in a buffer until close()
    // would be missing here.
    std::vector<std::string> flushed = lines_of(ts::read_file(path));
    ASSERT_EQ(flushed.size(), 2u) << "every row reaches the file at once";
    EXPECT_TRUE(is_row(flushed[1], "sample", "1,2"));
    logger.close();
    // The second close() must not add another "shutdown" row, and the log() after it must be
    // dropped. Either would push the count below past three lines.
    logger.close();
    EXPECT_FALSE(logger.is_open());
    logger.log({"3", "4"}, "sample");
    std::vector<std::string> lines = lines_of(ts::read_file(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(is_row(lines[1], "sample", "1,2"));
    EXPECT_TRUE(is_row(lines[2], "shutdown", ","));
}

TEST(CsvLoggerLifetime, DestructorEndsAnOpenLogOnly) {
    ts::TempDir dir;
    const std::string open_path = dir.file("open.csv");
    const std::string closed_path = dir.file("closed.csv");
    {
        // Both loggers are destroyed at the end of this scope, before the files are read. The
        // destructor must add the "shutdown" row to the open log, giving three lines, and leave
        // the closed one at its header and single "shutdown" row.
        tilekit::CsvLogger still_open, closed;
        std::string error;
        ASSERT_TRUE(still_open.open(open_path, "airplot", columns, error)) << error;
        ASSERT_TRUE(closed.open(closed_path, "airplot", columns, error)) << error;
        still_open.log({"1", "2"}, "sample");
        closed.close();
    }
    std::vector<std::string> lines = lines_of(ts::read_file(open_path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(is_row(lines[2], "shutdown", ","));
    EXPECT_EQ(lines_of(ts::read_file(closed_path)).size(), 2u);
}

TEST(CsvLoggerLifetime, CloseWaitsForTheRowInProgress) {
    ts::TempDir dir;
    const std::string path = dir.file("log.csv");
    tilekit::CsvLogger logger;
    std::string error;
    ASSERT_TRUE(logger.open(path, "airplot", columns, error)) << error;
    std::atomic<bool> closed{false};
    // Declared outside the locked scope so that it can be joined after the mutex is released.
    // Joining while holding the lock would wait forever, as close() needs that lock to finish.
    std::thread closer;
    {
        std::lock_guard lock(logger.mutex());  // a row in progress
        closer = std::thread([&] {
            logger.close();
            closed = true;
        });
        // Gives the closer time to reach the mutex. A thread that starts late can't fail the
        // check, because `closed` is still false then.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(closed) << "close() went ahead while a row was being written";
        // The closer may already be waiting, yet this row must still be accepted and land before
        // "shutdown".
        logger.log({"1", "2"}, "sample");
    }
    closer.join();
    std::vector<std::string> lines = lines_of(ts::read_file(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(is_row(lines[1], "sample", "1,2"));
    EXPECT_TRUE(is_row(lines[2], "shutdown", ","));
}

TEST(CsvLoggerLifetime, ConcurrentRowsStayWholeAndShutdownComesLast) {
    ts::TempDir dir;
    const std::string path = dir.file("log.csv");
    tilekit::CsvLogger logger;
    std::string error;
    ASSERT_TRUE(logger.open(path, "airplot", columns, error)) << error;

    constexpr int writers = 8;
    constexpr int rows_each = 2000;
    std::atomic<int> written{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        // `w` is captured by value because the loop changes it while the threads run. The other
        // captures are references to locals that live until the threads are joined.
        threads.emplace_back([&, w] {
            // Long values make a torn row easy to see.
            const std::string payload(200, static_cast<char>('a' + w));
            for (int i = 0; i < rows_each; ++i) {
                std::lock_guard lock(logger.mutex());
                logger.log({payload, std::to_string(i)}, "sample");
                // Counts calls to log(), including those made after close(), whose rows are
                // dropped.
                ++written;
            }
        });
    }
    while (written < writers * rows_each / 4) std::this_thread::yield();
    // Runs once a quarter of the 16000 calls are done, so that close() falls among writers that
    // are still logging. The second close(), from another thread, must change nothing.
    logger.close();
    std::thread([&] { logger.close(); }).join();
    for (std::thread& t : threads) t.join();

    std::vector<std::string> lines = lines_of(ts::read_file(path));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), header);
    EXPECT_TRUE(is_row(lines.back(), "shutdown", ",")) << lines.back();
    // Skips the header and the final "shutdown" row, which are checked above.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        // timestamp,airplot,sample,<200 times one letter>,<row number>
        const std::size_t payload = 20 + std::string(",airplot,sample,").size();
        // The size test comes first: it keeps the indexing below in range and ensures at least one
        // digit after the last comma.
        bool whole = line.size() > payload + 201 && is_timestamp(line.substr(0, 20)) &&
                     line.compare(20, payload - 20, ",airplot,sample,") == 0 &&
                     line[payload] >= 'a' && line[payload] <= 'h' &&
                     line.substr(payload, 200) == std::string(200, line[payload]) &&
                     line[payload + 200] == ',' &&
                     line.find_first_not_of("0123456789", payload + 201) == std::string::npos;
        ASSERT_TRUE(whole) << "line " << i << ": " << line;
    }
    // With no row dropped there would be 16000 rows, a header and a "shutdown" row, 16002 lines in
    // all. Fewer lines show that close() really cut the writers off.
    EXPECT_LT(lines.size(), std::size_t(writers * rows_each + 2)) << "rows after close";
}

// The process-wide log as the program uses it: an exit handler closes it while a detached
// thread keeps logging, and the process's end must leave whole rows and one final
// "shutdown" row.
TEST(CsvLoggerLifetime, ProcessWideLogSurvivesExitWithALoggingThread) {
    ts::TempDir dir;
    const std::string path = dir.file("log.csv");
    // The scenario ends its process, so it runs in a child while the parent waits and inspects the
    // file.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string error;
        // _exit skips the exit handlers, and status 3 tells a failed open apart from a normal end.
        if (!tilekit::csv_logger().open(path, "airplot", columns, error)) ::_exit(3);
        // Registered after the first `csv_logger()` call, so the handler runs before the
        // destructor of any static object that call has built.
        std::atexit([] { tilekit::csv_logger().close(); });
        std::atomic<int> rows{0};
        std::thread([&rows] {
            for (;;) {
                // The lock is released between rows, which is what lets close() in the exit
                // handler get its turn.
                std::lock_guard lock(tilekit::csv_log_mutex());
                tilekit::csv_logger().log({"1", "2"}, "sample");
                ++rows;
            }
        }).detach();
        while (rows < 100) std::this_thread::yield();
        // std::exit runs the handlers without unwinding this stack, so `rows` stays valid for the
        // detached thread that still counts in it.
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status below means something only if the child ended normally, so a death by signal
    // stops the test here.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::vector<std::string> lines = lines_of(ts::read_file(path));
    // At least the 100 rows waited for, plus the header and the "shutdown" row. More may be
    // written before the handler closes the log.
    ASSERT_GE(lines.size(), 102u);
    EXPECT_EQ(lines.front(), header);
    EXPECT_TRUE(is_row(lines.back(), "shutdown", ","));
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        ASSERT_TRUE(is_row(lines[i], "sample", "1,2")) << "line " << i << ": " << lines[i];
    }
}

// The logging thread locks `csv_log_mutex()` while close() waits on the logger's own mutex. They
// must be the same object, or a row and the close could overlap.
TEST(CsvLoggerLifetime, ProcessWideAccessorsNameOneLogAndItsLock) {
    EXPECT_EQ(&tilekit::csv_logger(), &tilekit::csv_logger());
    EXPECT_EQ(&tilekit::csv_log_mutex(), &tilekit::csv_logger().mutex());
}

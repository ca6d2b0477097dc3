// SPDX-License-Identifier: MIT
#include "toolkit/record/csv_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "toolkit/record/stop_signal.h"

namespace tk = tilekit;
namespace ts = testing_support;

namespace {

const std::string header = "timestamp,app,event,rx_bytes,tx_bytes";
const std::string row = "2024-05-01T12:00:00Z,airplot,sample,123,12\n";

std::string with_nul(const std::string& before, const std::string& after) {
    return before + std::string(1, '\0') + after;
}

TEST(CsvStart, FirstLineBytesAgainstTheHeader) {
    struct Case {
        const char* what;
        std::string head;
        tk::CsvStart start;
        std::string line;
    };
    const std::string at_limit(tk::csv_first_line_limit, 'x');
    const Case cases[] = {
        {"nothing", "", tk::CsvStart::empty, ""},
        {"the header alone", header, tk::CsvStart::same_header, header},
        {"the header and rows", header + "\n" + row, tk::CsvStart::same_header, header},
        {"CRLF", header + "\r\n" + row, tk::CsvStart::same_header, header},
        {"several carriage returns", header + "\r\r\n", tk::CsvStart::same_header, header},
        {"NUL after the header", with_nul(header, "\n" + row), tk::CsvStart::other_header,
         with_nul(header, "")},
        {"NUL inside the header", with_nul("timestamp,app", ",event,rx_bytes,tx_bytes\n"),
         tk::CsvStart::other_header, with_nul("timestamp,app", ",event,rx_bytes,tx_bytes")},
        {"NUL first", with_nul("", header + "\n"), tk::CsvStart::other_header,
         with_nul("", header)},
        {"an empty first line", "\n" + header + "\n", tk::CsvStart::other_header, ""},
        {"a carriage return inside", "timestamp,app\r,event\n", tk::CsvStart::other_header,
         "timestamp,app\r,event"},
        {"a prefix of the header", "timestamp,app,event\n", tk::CsvStart::other_header,
         "timestamp,app,event"},
        {"the header and more", header + ",extra\n", tk::CsvStart::other_header, header + ",extra"},
        {"a line at the read limit", at_limit + "\n", tk::CsvStart::other_header, at_limit},
        {"a line beyond the read limit", at_limit + "yyy\n", tk::CsvStart::other_header, at_limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tk::CsvFirstLine first = tk::inspect_csv_start(c.head, header);
        EXPECT_EQ(first.start, c.start);
        EXPECT_EQ(first.line, c.line);
    }
}

// What is written on standard error from construction to text(). A pipe rather than a file:
// the tests below limit the size of the files this process may write.
class StderrCapture {
  public:
    StderrCapture() {
        std::fflush(stderr);
        if (pipe(ends_) != 0) return;
        saved_ = dup(2);
        dup2(ends_[1], 2);
    }
    ~StderrCapture() { text(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() {
        if (saved_ < 0) return text_;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
        close(ends_[1]);
        char buffer[4096];
        for (ssize_t n; (n = read(ends_[0], buffer, sizeof buffer)) > 0;)
            text_.append(buffer, static_cast<std::size_t>(n));
        close(ends_[0]);
        return text_;
    }

  private:
    int ends_[2] = {-1, -1};
    int saved_ = -1;
    std::string text_;
};

// Runs `open_csv_append` with the message it printed on standard error.
struct Opened {
    bool ok = false;
    std::string error;
    std::string printed;
};

Opened open_log(tk::CsvFile& file, const std::string& path,
                const std::string& label = "logging file") {
    Opened opened;
    StderrCapture printed;
    opened.ok = tk::open_csv_append(file, path, header, label, opened.error);
    opened.printed = printed.text();
    return opened;
}

// Appends `line` and returns what was printed on standard error.
std::string append_printing(tk::CsvFile& file, const std::string& line, bool& written) {
    StderrCapture printed;
    written = tk::append_csv_line(file, line);
    return printed.text();
}

class CsvFileTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // A FIFO whose reader left, and files past the size limit, must fail the write only.
        signal(SIGPIPE, SIG_IGN);
        signal(SIGXFSZ, SIG_IGN);
    }
    void SetUp() override { tk::clear_recording_write_failure(); }
    void TearDown() override {
        tk::close_csv_file(file_);
        tk::clear_recording_write_failure();
    }

    tk::CsvFile file_;
    ts::TempDir dir_;
};

TEST_F(CsvFileTest, ForeignHeaderWithANulIsRefusedAndLeftAlone) {
    const std::string path = dir_.file("nul.csv");
    const std::string before = with_nul(header, "\n" + row);
    ts::write_file(path, before);
    const Opened opened = open_log(file_, path, "readings file");
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(file_.fd, -1);
    EXPECT_EQ(opened.error, "readings file " + path + " exists with different header '" + header +
                                "\\x00', expected '" + header + "'; refusing to append/truncate");
    EXPECT_EQ(ts::read_file(path), before);
}

TEST_F(CsvFileTest, FifoWithoutAReaderIsRefusedAtOnce) {
    const std::string path = dir_.file("fifo.csv");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    auto opening = std::async(std::launch::async, [&] { return open_log(file_, path); });
    if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the waiting open go on, so that the test can end.
        const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        opening.wait();
        if (reader >= 0) close(reader);
        FAIL() << "opening a FIFO without a reader waited for one";
    }
    const Opened opened = opening.get();
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.error,
              "cannot open logging file " + path + ": " + std::string(std::strerror(ENXIO)));
    EXPECT_EQ(file_.fd, -1);
}

TEST_F(CsvFileTest, FifoWithAReaderGetsTheHeaderAndWholeLines) {
    const std::string path = dir_.file("fifo.csv");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const Opened opened = open_log(file_, path);
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_FALSE(file_.regular);
    EXPECT_TRUE(tk::append_csv_line(file_, row));
    char buffer[256];
    const ssize_t n = read(reader, buffer, sizeof buffer);
    close(reader);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), header + "\n" + row);

    // The reader is gone: the next line fails, once on standard error, and raises the flag.
    bool written = true;
    const std::string printed = append_printing(file_, row, written);
    EXPECT_FALSE(written);
    EXPECT_EQ(printed, "error: cannot write logging file " + path + ": " +
                           std::string(std::strerror(EPIPE)) + "\n");
    EXPECT_TRUE(tk::recording_write_failed());
}

// A reader that stops reading: the line waits for room, and a stop request ends the wait at
// once with the line lost and said so; room that comes first lets it through whole.
TEST_F(CsvFileTest, LineForAReaderThatDoesNotReadWaitsUntilRoomOrAStop) {
    const std::string path = dir_.file("stalled.csv");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(open_log(file_, path).ok);
    const std::string big(fcntl(reader, F_GETPIPE_SZ), 'x');
    bool written = false;
    append_printing(file_, big.substr(0, big.size() - header.size() - 2), written);
    ASSERT_TRUE(written);  // the pipe is full now

    // Room comes: the waiting line goes through.
    auto drained = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::string buffer(big.size(), '\0');
        return read(reader, buffer.data(), buffer.size());
    });
    EXPECT_EQ(append_printing(file_, row, written), "");
    EXPECT_TRUE(written);
    EXPECT_GT(drained.get(), 0);

    // Full again, and nobody reads: a stop request ends the wait.
    while (write(file_.fd, big.data(), big.size()) > 0) {
    }
    while (write(file_.fd, "x", 1) > 0) {
    }
    tk::open_wake_pipe();
    const auto start = std::chrono::steady_clock::now();
    auto stopper = std::async(std::launch::async, [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        tk::request_stop();
    });
    const std::string printed = append_printing(file_, row, written);
    stopper.get();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    tk::clear_stop_request();
    close(reader);
    EXPECT_FALSE(written);
    EXPECT_LT(took, 5.0);  // a quarter second's poll after the request; the hang is forever
    EXPECT_EQ(printed, "error: cannot write logging file " + path +
                           ": stopped while the reader was not reading\n");
    EXPECT_TRUE(tk::recording_write_failed());
}

TEST_F(CsvFileTest, SocketIsRefusedAndDeviceIsAppendedToWithoutBeingRead) {
    const std::string socket_path = dir_.file("socket.csv");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const Opened refused = open_log(file_, socket_path);
    close(listener);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error,
              "cannot open logging file " + socket_path + ": a socket, not a logging file");

    // /dev/zero reads as an endless first line of NUL bytes, which must not count as a header.
    for (const char* device : {"/dev/null", "/dev/zero"}) {
        SCOPED_TRACE(device);
        const Opened opened = open_log(file_, device);
        ASSERT_TRUE(opened.ok) << opened.error;
        EXPECT_EQ(opened.printed, "");
        EXPECT_TRUE(tk::append_csv_line(file_, row));
        tk::close_csv_file(file_);
    }
    EXPECT_FALSE(tk::recording_write_failed());
}

TEST_F(CsvFileTest, DeviceWithoutSpaceIsReportedOnceAndEveryLineIsStillTried) {
    const Opened opened = open_log(file_, "/dev/full");
    ASSERT_TRUE(opened.ok) << opened.error;
    // The header is the first write that fails.
    EXPECT_EQ(opened.printed, "error: cannot write logging file /dev/full: " +
                                  std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_TRUE(tk::recording_write_failed());
    for (int i = 0; i < 3; ++i) {
        bool written = true;
        EXPECT_EQ(append_printing(file_, row, written), "");
        EXPECT_FALSE(written);
    }
}

// A regular file that takes `limit` bytes at most, for as long as the object lives.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        set(limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    void set(rlim_t limit) {
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }

  private:
    rlimit saved_{};
};

// Before, the part of a line that went in was cut off again, which removed whatever another
// run had appended meanwhile. Now it stays, and the next line starts on a line of its own.
TEST_F(CsvFileTest, LineThatDoesNotFitStaysAsItIsAndTheNextLineStartsAfresh) {
    const std::string path = dir_.file("full.csv");
    const std::string fitting = header + "\n" + row;
    const std::string half = row.substr(0, row.size() / 2);
    std::string printed;
    {
        // Room for the header, one row and half of the next.
        FileSizeLimit limit(fitting.size() + half.size());
        ASSERT_TRUE(open_log(file_, path).ok);
        EXPECT_TRUE(tk::append_csv_line(file_, row));
        bool written = true;
        printed = append_printing(file_, row, written);
        EXPECT_FALSE(written);
        EXPECT_EQ(ts::read_file(path), fitting + half) << "nothing is cut off";
        EXPECT_EQ(append_printing(file_, row, written), "") << "reported once";
        EXPECT_EQ(ts::read_file(path), fitting + half);

        limit.set(fitting.size() + half.size() + 1 + row.size());  // space came back
        EXPECT_TRUE(tk::append_csv_line(file_, row));
    }
    EXPECT_EQ(printed, "error: cannot write logging file " + path + ": " +
                           std::string(std::strerror(EFBIG)) + "\n");
    EXPECT_EQ(ts::read_file(path), fitting + half + "\n" + row);
    EXPECT_TRUE(tk::recording_write_failed());
}

// A line another process left unfinished (a run that met a full disk) is ended before the next
// line: the file's last byte says so, whichever run left it and whenever.
TEST_F(CsvFileTest, AnUnfinishedLastLineIsEndedFirst) {
    const std::string path = dir_.file("unfinished.csv");
    ts::write_file(path, header + "\n" + row + "2024-05-01T12:00:01Z,airp");
    ASSERT_TRUE(open_log(file_, path).ok);
    EXPECT_TRUE(tk::append_csv_line(file_, row));
    // Another writer leaves half a line while this file is open.
    {
        const int other = open(path.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(other, 0);
        ASSERT_EQ(write(other, "2024-05", 7), 7);
        close(other);
    }
    EXPECT_TRUE(tk::append_csv_line(file_, row));
    EXPECT_EQ(ts::read_file(path),
              header + "\n" + row + "2024-05-01T12:00:01Z,airp\n" + row + "2024-05\n" + row);
}

// Each line goes in under the file's lock: a line is never written while another process
// holds it (for as long as the wait allows).
TEST_F(CsvFileTest, LinesWaitForTheLockOfAnotherWriter) {
    const std::string path = dir_.file("locked.csv");
    ASSERT_TRUE(open_log(file_, path).ok);
    const int other = open(path.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    auto written = std::async(std::launch::async, [&] { return tk::append_csv_line(file_, row); });
    EXPECT_EQ(written.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_EQ(ts::read_file(path), header + "\n") << "nothing while the other holds the lock";
    flock(other, LOCK_UN);
    EXPECT_TRUE(written.get());
    close(other);
    EXPECT_EQ(ts::read_file(path), header + "\n" + row);
}

// Before, a run whose folder was deleted went on writing into the deleted file with status 0.
TEST_F(CsvFileTest, AFileRemovedWhileOpenIsReportedOnceAndTakesNoMore) {
    const std::string path = dir_.file("gone/readings.csv");
    ASSERT_TRUE(open_log(file_, path, "readings file").ok);
    EXPECT_TRUE(tk::append_csv_line(file_, row));
    std::filesystem::remove_all(dir_.file("gone"));
    bool written = true;
    EXPECT_EQ(append_printing(file_, row, written),
              "error: readings file " + path + " was removed\n");
    EXPECT_FALSE(written);
    EXPECT_TRUE(file_.removed);
    EXPECT_TRUE(tk::recording_write_failed());
    EXPECT_EQ(append_printing(file_, row, written), "");
    EXPECT_FALSE(written);
}

// What could not be written at the start comes in front of the next line that fits: the header
// of a new file, or the line feed that an unterminated last line lacks.
TEST_F(CsvFileTest, PendingHeaderOrLineFeedGoesWithTheNextLine) {
    struct Case {
        const char* what;
        std::string before;  // empty: a new file
        std::string after;
    };
    const Case cases[] = {
        {"a new file", "", header + "\n" + row},
        {"a last row without line feed", header + "\n2024", header + "\n2024\n" + row},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.file("pending.csv");
        unlink(path.c_str());
        if (!c.before.empty()) ts::write_file(path, c.before);
        {
            FileSizeLimit limit(c.before.size());  // no room for a single byte more
            const Opened opened = open_log(file_, path);
            ASSERT_TRUE(opened.ok) << opened.error;
            bool written = true;
            append_printing(file_, row, written);
            EXPECT_FALSE(written);
            EXPECT_EQ(ts::read_file(path), c.before);
        }
        EXPECT_TRUE(tk::append_csv_line(file_, row));
        EXPECT_EQ(ts::read_file(path), c.after);
        tk::close_csv_file(file_);
    }
}

TEST(CsvField, QuotedOnlyWhereRfc4180AsksAndReadBackTheSame) {
    struct Case {
        std::string field, written;
    };
    const Case cases[] = {
        {"wlan0", "wlan0"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"up\nstairs", "\"up\nstairs\""},
        {"cr\r", "\"cr\r\""},
        {"tab\tand\x1b", "tab\tand\x1b"},  // other control characters need no quotes
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(tk::csv_field(c.field), c.written);
        const std::string record = "x," + tk::csv_field(c.field) + ",y";
        std::vector<std::string> fields;
        ASSERT_TRUE(tk::split_csv_fields(record, fields));
        EXPECT_EQ(fields, (std::vector<std::string>{"x", c.field, "y"}));
        EXPECT_FALSE(tk::csv_record_open(record));
    }
}

TEST(CsvField, RecordsThatDoNotSplit) {
    struct Case {
        const char* what;
        std::string record;
        bool splits;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"empty", "", true, {""}},
        {"empty fields", ",,", true, {"", "", ""}},
        {"quoted empty", "\"\",a", true, {"", "a"}},
        {"never closed", "a,\"b,c", false, {}},
        {"text after the closing quote", "\"a\"b,c", false, {}},
        {"bare quote", "a\"b,c", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> fields;
        EXPECT_EQ(tk::split_csv_fields(c.record, fields), c.splits);
        if (c.splits) {
            EXPECT_EQ(fields, c.fields);
        }
    }
    EXPECT_TRUE(tk::csv_record_open("a,\"two"));
    EXPECT_FALSE(tk::csv_record_open("a,\"two\nlines\""));
}

// Runs that open a new file together write its header once between them.
TEST(CsvFileRace, ThreadsOpeningANewFileAtOnceWriteOneHeader) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        ts::TempDir dir;
        const std::string path = dir.file("new.csv");
        std::vector<std::future<bool>> opened;
        std::vector<tk::CsvFile> files(8);
        for (tk::CsvFile& file : files)
            opened.push_back(std::async(std::launch::async, [&] {
                std::string error;
                return tk::open_csv_append(file, path, header, "logging file", error);
            }));
        for (auto& result : opened) EXPECT_TRUE(result.get());
        for (tk::CsvFile& file : files) {
            EXPECT_TRUE(tk::append_csv_line(file, row));
            tk::close_csv_file(file);
        }
        std::string expected = header + "\n";
        for (std::size_t i = 0; i < files.size(); ++i) expected += row;
        EXPECT_EQ(ts::read_file(path), expected) << "attempt " << attempt;
    }
}

TEST(CsvExitStatus, OneInsteadOfZeroOnceAWriteFailed) {
    tk::clear_recording_write_failure();
    for (int status : {0, 1, 2}) EXPECT_EQ(tk::exit_status_after_writes(status), status);
    tk::CsvFile file;
    std::string error;
    {
        StderrCapture printed;
        ASSERT_TRUE(tk::open_csv_append(file, "/dev/full", header, "logging file", error)) << error;
    }
    tk::close_csv_file(file);
    EXPECT_TRUE(tk::recording_write_failed());
    EXPECT_EQ(tk::exit_status_after_writes(0), 1);
    EXPECT_EQ(tk::exit_status_after_writes(1), 1);
    EXPECT_EQ(tk::exit_status_after_writes(2), 2);
    tk::clear_recording_write_failure();
}

}  // namespace

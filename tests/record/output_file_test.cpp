// SPDX-License-Identifier: MIT
// The one way outputs are opened: the folders made on the way (and those only passed through
// left alone), the kinds of file written to or refused, the protected-symlinks rule in sticky
// folders, and whole files replaced or written through.
#include "toolkit/record/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace tk = tilekit;
namespace ts = testing_support;
namespace fs = std::filesystem;

namespace {

// Tests the opening of output files for appending, for reading back and for writing whole, mostly
// by comparing exact error texts. The helpers append_outcome and whole_outcome turn a call into
// one string, empty on success, so a table row can state its result in a single value. Each case
// builds its files, links or nodes in a fresh temporary directory, and tree() lists what is there
// afterwards. Cases that depend on ownership need root and are skipped without it, while as_user
// drops root's rights in a child process where permission bits have to count.
const std::string label = "readings file";
// Another user than root, for the links of the sticky folders.
constexpr uid_t other_user = 65534;

// Changes the working directory until the end of the scope. The setting belongs to the whole
// process, so two of these must be nested, not interleaved between threads.
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const std::string& path) : previous_(fs::current_path()) {
        fs::current_path(path);
    }
    ~WorkingDirectory() { fs::current_path(previous_); }

  private:
    fs::path previous_;
};

// Lists everything below root by relative name, folders with a trailing slash. A link to a folder
// is listed as a plain name, and the iterator does not descend into it.
std::set<std::string> tree(const std::string& root) {
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        entries.insert(entry.is_directory() && !entry.is_symlink() ? name + "/" : name);
    }
    return entries;
}

// open_output_append's outcome: the error, or "" once it opened (and was closed again).
std::string append_outcome(const std::string& path, tk::OutputFile* kept = nullptr) {
    tk::OutputFile file;
    std::string error;
    if (!tk::open_output_append(path, label, file, error)) return error;
    // With `kept` the descriptor stays open and passes to the caller, who must close it.
    if (kept) {
        *kept = file;
        return "";
    }
    close(file.fd);
    return "";
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Gives "" on success, otherwise the error text, for a whole write under the label "screenshot".
std::string whole_outcome(const std::string& path, const std::string& content) {
    std::string error;
    return tk::write_output_whole(path, "screenshot", bytes_of(content), error) ? "" : error;
}

// What `work` returns when run as the user `uid` in a child process.
std::string as_user(uid_t uid, const std::function<std::string()>& work) {
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        std::string said = "cannot become the user";
        // The group goes first: once the user id is no longer root's, the process may not change
        // its group ids.
        if (setresgid(uid, uid, uid) == 0 && setresuid(uid, uid, uid) == 0) said = work();
        [[maybe_unused]] const ssize_t n = write(ends[1], said.data(), said.size());
        // Leaves without running exit handlers or flushing stdio buffers copied from the parent,
        // which would otherwise repeat the test program's output.
        _exit(0);
    }
    // The read loop ends at end of file, which comes only once every write end is closed, the
    // parent's own copy included.
    close(ends[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    close(ends[0]);
    // Waits after the reading, so a child with more to say than the pipe holds cannot block
    // against a waiting parent. It also reaps the child.
    waitpid(child, nullptr, 0);
    return said;
}

TEST(OutputFolders, MadeOnTheWayButNotThoseOnlyPassedThrough) {
    struct Case {
        std::string path;  // "@" stands for the test directory's absolute path
        std::set<std::string> tree;
    };
    // A folder followed by ".." is cancelled before anything is made: "x/y/../../z/r.csv" leaves z
    // alone, while "x/y/../r.csv" still needs x but not y.
    const Case cases[] = {
        {"shots/run1/a.csv", {"shots/", "shots/run1/", "shots/run1/a.csv"}},
        {"./out/a.csv", {"out/", "out/a.csv"}},
        {"a.csv", {"a.csv"}},
        {"@/deep/er/a.csv", {"deep/", "deep/er/", "deep/er/a.csv"}},
        {"two//slashes/a.csv", {"two/", "two/slashes/", "two/slashes/a.csv"}},
        // Before, x was created too.
        {"dots/x/../y/r.csv", {"dots/", "dots/y/", "dots/y/r.csv"}},
        {"x/y/../../z/r.csv", {"z/", "z/r.csv"}},
        {"x/../x/r.csv", {"x/", "x/r.csv"}},
        {"x/y/../r.csv", {"x/", "x/r.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ts::TempDir dir;
        // Declared after dir, so it is destroyed first and the process has left the temporary
        // directory before that object goes away.
        WorkingDirectory inside(dir.path());
        // Turns "@/deep/er/a.csv" into an absolute path; the other rows stay relative and depend
        // on the working directory set above.
        const std::string path = c.path[0] == '@' ? dir.path() + c.path.substr(1) : c.path;
        EXPECT_EQ(append_outcome(path), "");
        EXPECT_EQ(tree(dir.path()), c.tree);
        EXPECT_EQ(append_outcome(path), "") << "again, with everything there";
        EXPECT_EQ(tree(dir.path()), c.tree);
    }
}

// Before, a folder that could not be made was reported as "No such file or directory" by the
// open that followed.
TEST(OutputFolders, WhatCannotBeMadeOrWalkedSaysWhy) {
    ts::TempDir dir;
    chmod(dir.path().c_str(), 0755);  // another user may look inside
    ts::write_file(dir.file("plain"), "x");
    const std::string locked = dir.file("locked");
    fs::create_directory(locked);
    // Readable and searchable but not writable, so the walk gets in and fails at making "sub".
    chmod(locked.c_str(), 0555);
    // A path that ends in a slash, "." or ".." names a folder, and is refused as one even where no
    // such folder exists.
    struct Case {
        std::string path, error;
    } cases[] = {
        {dir.file("plain/sub/r.csv"), "Not a directory"},
        {dir.file("folder/"), "Is a directory"},
        {dir.path() + "/.", "Is a directory"},
        {dir.file("folder/.."), "Is a directory"},
        {"", "No such file or directory"},
        {"/proc/airplot-no-such/r.csv",
         "cannot create directory /proc/airplot-no-such: No such file or directory"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(append_outcome(c.path), "cannot open readings file " + c.path + ": " + c.error);
    const std::string denied = locked + "/sub/r.csv";
    // Root is not held back by permission bits, so a root run switches to another user; an
    // ordinary user is already refused under its own id.
    EXPECT_EQ(
        as_user(geteuid() == 0 ? other_user : geteuid(), [&] { return append_outcome(denied); }),
        "cannot open readings file " + denied + ": cannot create directory " + locked +
            "/sub: Permission denied");
    // The refused "folder/" paths above must not have made the folder on the way.
    EXPECT_FALSE(fs::exists(dir.file("folder")));
}

TEST(OutputKinds, FilesStreamsAndDevicesTheUserNamedAndNothingElse) {
    // A write to a pipe without a reader then returns an error in place of killing the test
    // program.
    signal(SIGPIPE, SIG_IGN);
    ts::TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    tk::OutputFile file;
    EXPECT_EQ(append_outcome(dir.file("new.csv"), &file), "");
    EXPECT_TRUE(file.regular);
    EXPECT_TRUE(file.readable);
    close(file.fd);
    // With no reader on the fifo the open has to fail at once with ENXIO; a blocking open would
    // wait here forever.
    EXPECT_EQ(append_outcome(fifo),
              "cannot open readings file " + fifo + ": No such device or address");
    // A nonblocking open for reading succeeds without a writer, which gives the next append open
    // the reader it needs.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(append_outcome(fifo, &file), "");
    EXPECT_FALSE(file.regular);
    EXPECT_FALSE(file.readable) << "a stream is never read back";
    close(file.fd);
    close(reader);
    fs::create_symlink("/dev/null", dir.file("null-link"));
    EXPECT_EQ(append_outcome("/dev/null"), "");
    EXPECT_EQ(append_outcome(dir.file("null-link")), "");

    // A pipe reached through /proc's link to an open file: followed by the kernel.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The link text of such an entry is of the form "pipe:[number]", not a path that could be
    // looked up, so resolving it by hand would fail.
    const std::string through_proc = "/proc/self/fd/" + std::to_string(ends[1]);
    EXPECT_EQ(append_outcome(through_proc), "");
    EXPECT_EQ(whole_outcome(through_proc, "picture"), "");
    char got[16] = {};
    // Seven bytes are exactly "picture", so the append open before it wrote nothing into the pipe.
    // The zeroed buffer ends the string for the comparison below.
    EXPECT_EQ(read(ends[0], got, sizeof got), 7);
    EXPECT_STREQ(got, "picture");
    close(ends[0]);
    close(ends[1]);

    const std::string socket_path = dir.file("socket");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    // Binding creates the socket node at the path; nothing has to listen for the kind of file to
    // be recognised.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(append_outcome(socket_path),
              "cannot open readings file " + socket_path + ": a socket, not a readings file");
    close(listener);
    EXPECT_EQ(append_outcome(dir.path()),
              "cannot open readings file " + dir.path() + ": Is a directory");
}

// Before, the header and rows went to offset 0 of a block device, with status 0.
TEST(OutputKinds, ABlockDeviceIsRefusedDirectlyAndThroughALink) {
    ts::TempDir dir;
    const std::string block = dir.file("block");
    if (mknod(block.c_str(), S_IFBLK | 0600, makedev(7, 200)) != 0)
        GTEST_SKIP() << "cannot make a block device node here (needs root)";
    fs::create_symlink(block, dir.file("link"));
    // Through the link the message must name the path as it was given, not the block device it
    // leads to.
    for (const std::string& path : {block, dir.file("link")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(append_outcome(path),
                  "cannot open readings file " + path + ": a block device, not a readings file");
        EXPECT_EQ(whole_outcome(path, "picture"),
                  "cannot write screenshot " + path + ": a block device, not a screenshot");
        EXPECT_EQ(tk::open_output_for_reading(path), -1);
    }
    EXPECT_TRUE(fs::is_block_file(block));
    EXPECT_TRUE(fs::is_symlink(dir.file("link")));
}

// The kernel's protected-symlinks rule, kept whether the sysctl is on or off: in a sticky
// folder that everyone may write to, only links of this user or of the folder's owner lead on.
TEST(OutputLinks, StickyFoldersFollowOnlyTheLinksOfTheUserOrTheFolderOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give links and folders other owners";
    struct Case {
        const char* what;
        mode_t folder_mode;
        uid_t folder_owner;
        uid_t link_owner;
        bool followed;
    };
    // The test runs as user 0. Only the first row meets all the conditions for refusal: the folder
    // is sticky and writable by everyone, and the link belongs neither to this user nor to the
    // folder's owner. Mode 01775 lacks the write bit for others, so its link is followed.
    const Case cases[] = {
        {"another user's link in a sticky world-writable folder", 01777, 0, other_user, false},
        {"this user's own link there", 01777, 0, 0, true},
        {"the folder owner's link there", 01777, other_user, other_user, true},
        {"a world-writable folder that is not sticky", 0777, 0, other_user, true},
        {"a sticky folder only its group may write to", 01775, 0, other_user, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ts::TempDir dir;
        const std::string shared = dir.file("shared");
        const std::string victim = dir.file("private/victim.csv");
        fs::create_directory(dir.file("private"));
        ts::write_file(victim, "");
        fs::create_directory(shared);
        ASSERT_EQ(chown(shared.c_str(), c.folder_owner, 0), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folder_mode), 0);
        const std::string link = shared + "/r.csv";
        fs::create_symlink(victim, link);
        // Uses lchown because chown would follow the link and change the owner of the victim.
        ASSERT_EQ(lchown(link.c_str(), c.link_owner, 0), 0);
        // A link to a folder, on the way to the file.
        fs::create_symlink(dir.file("private"), shared + "/folder");
        ASSERT_EQ(lchown((shared + "/folder").c_str(), c.link_owner, 0), 0);
        const std::string refusal = ": a symlink owned by another user in a sticky folder";
        EXPECT_EQ(append_outcome(link), c.followed ? "" : "refusing to follow " + link + refusal);
        const std::string through = shared + "/folder/new.csv";
        EXPECT_EQ(append_outcome(through),
                  c.followed ? "" : "refusing to follow " + shared + "/folder" + refusal);
        // A refusal must come before the file is created behind the linked folder.
        EXPECT_EQ(fs::exists(dir.file("private/new.csv")), c.followed);
        const int read_back = tk::open_output_for_reading(link);
        EXPECT_EQ(read_back >= 0, c.followed);
        if (read_back >= 0) close(read_back);
        // Tried only where the link is refused, as the checks below expect both the link and the
        // victim to be unchanged.
        if (!c.followed) {
            EXPECT_EQ(whole_outcome(link, "x"), "refusing to follow " + link + refusal);
        }
        EXPECT_EQ(ts::read_file(victim), "") << "never written through a refused link";
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

// A link to a link: each one on the way is judged where it lies.
TEST(OutputLinks, EveryLinkOfAChainIsJudged) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a link another owner";
    ts::TempDir dir;
    const std::string shared = dir.file("shared");
    fs::create_directory(shared);
    chmod(shared.c_str(), 01777);
    ts::write_file(dir.file("victim"), "");
    fs::create_symlink(dir.file("victim"), shared + "/inner");
    ASSERT_EQ(lchown((shared + "/inner").c_str(), other_user, 0), 0);
    // The outer link lies in the test directory itself and is acceptable; the refusal has to come
    // from the inner one, and the error names that one.
    fs::create_symlink(shared + "/inner", dir.file("outer"));
    EXPECT_EQ(append_outcome(dir.file("outer")),
              "refusing to follow " + shared +
                  "/inner: a symlink owned by another user in a sticky folder");
    // A loop ends as the kernel ends one.
    fs::create_symlink(dir.file("loop-b"), dir.file("loop-a"));
    // The two links point at each other, so following them must stop with ELOOP and not run on.
    fs::create_symlink(dir.file("loop-a"), dir.file("loop-b"));
    EXPECT_EQ(append_outcome(dir.file("loop-a")),
              "cannot open readings file " + dir.file("loop-a") + ": " + std::strerror(ELOOP));
}

TEST(OutputWhole, ReplacedBesideTheTargetEvenWithTheLongestName) {
    ts::TempDir dir;
    // 255 bytes is the usual limit for one file name on Linux, so a temporary name made by
    // lengthening this one could not be created.
    const std::string path = dir.file(std::string(255, 'n'));
    ASSERT_EQ(whole_outcome(path, "first"), "");
    ASSERT_EQ(whole_outcome(path, "second"), "");
    EXPECT_EQ(ts::read_file(path), "second");
    // One entry after two writes shows that no temporary file was left beside the target.
    EXPECT_EQ(tree(dir.path()), std::set<std::string>{std::string(255, 'n')});
    EXPECT_EQ(whole_outcome(dir.path(), "x"),
              "cannot write screenshot " + dir.path() + ": Is a directory");
}

}  // namespace

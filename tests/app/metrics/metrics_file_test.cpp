// SPDX-License-Identifier: MIT
// The metrics file replaced whole: whatever is at its path, a reader that opened the old file
// keeps the old content, nothing of a new file is left behind, and failures reported once.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/metrics/metrics_file.h"
#include "tests/support/files.h"
#include "tests/support/output_capture.h"

namespace {

namespace ts = testing_support;

// Drives replace_metrics_file and write_metrics_file against real files in temporary folders. The
// first test prepares something at the target path, replaces it, and compares the sorted folder
// listings from before and after, so a leftover temporary file shows up as an extra name. The
// second holds a descriptor open across a replacement, and the third follows the failed flag and
// the error output over several writes.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(MetricsFile, WhatIsAtThePath) {
    // The umask takes part in the mode of newly created files, so it is fixed here to keep the
    // 0644 check below independent of the shell that starts the tests.
    const mode_t saved_umask = umask(022);
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and get the folder and the path
        // as arguments. They return void, which the ASSERT macros need; a failed ASSERT leaves
        // just the lambda.
        void (*prepare)(const ts::TempDir& dir, const std::string& path);
        const char* error;  // after "cannot write metrics file PATH: "; empty: written
    };
    const Case cases[] = {
        {"nothing", [](const ts::TempDir&, const std::string&) {}, ""},
        {"an older file",
         [](const ts::TempDir&, const std::string& path) { ts::write_file(path, "old\n"); }, ""},
        {"a link to a file elsewhere, which stays as it is",
         [](const ts::TempDir& dir, const std::string& path) {
             ts::write_file(dir.file("elsewhere"), "keep\n");
             ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), path.c_str()), 0);
         },
         ""},
        {"a link to nothing",
         [](const ts::TempDir& dir, const std::string& path) {
             // symlink does not ask whether its target exists, which makes a dangling link easy to
             // set up.
             ASSERT_EQ(symlink(dir.file("missing").c_str(), path.c_str()), 0);
         },
         ""},
        {"a folder",
         [](const ts::TempDir&, const std::string& path) {
             ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
         },
         "Is a directory"},
        {"a FIFO without a reader",
         [](const ts::TempDir&, const std::string& path) {
             // Opening a FIFO for writing without blocking fails with ENXIO while nobody reads it,
             // and the expected text is the message of that error.
             ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
         },
         "No such device or address"},
        {"a link to a FIFO without a reader",
         [](const ts::TempDir& dir, const std::string& path) {
             ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
             ASSERT_EQ(symlink(dir.file("fifo").c_str(), path.c_str()), 0);
         },
         "No such device or address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ts::TempDir dir;
        const std::string path = dir.file("airplot.prom");
        c.prepare(dir, path);
        // Taken after prepare, so that the case's own files count as already there and just the
        // additions of the replacement stand out.
        std::vector<std::string> before = names_in(dir.path());
        std::string error;
        const bool written = airplot::replace_metrics_file(path, "airplot_wifi_up 1\n", error);
        // An empty error in the table stands for success, so its first character decides what is
        // expected of the return value.
        EXPECT_EQ(written, *c.error == '\0');
        EXPECT_EQ(error, *c.error ? "cannot write metrics file " + path + ": " + c.error : "");
        // Nothing of the new file left beside it, whichever way it went.
        if (written && before.empty()) before.push_back("airplot.prom");
        EXPECT_EQ(names_in(dir.path()), before);
        if (!written) continue;
        struct stat at {};
        // lstat does not follow links, so a regular file here means that the link itself was
        // replaced and not written through.
        ASSERT_EQ(lstat(path.c_str(), &at), 0);
        EXPECT_TRUE(S_ISREG(at.st_mode));
        EXPECT_EQ(at.st_mode & 0777, 0644u);  // a collector of another user reads it
        EXPECT_EQ(ts::read_file(path), "airplot_wifi_up 1\n");
        // The name exists in just one case, the link to a real file, whose target must keep its
        // old content.
        if (std::find(before.begin(), before.end(), "elsewhere") != before.end()) {
            EXPECT_EQ(ts::read_file(dir.file("elsewhere")), "keep\n");
        }
    }
    umask(saved_umask);
}

TEST(MetricsFile, AReaderOfTheOldFileKeepsItWhole) {
    ts::TempDir dir;
    const std::string path = dir.file("airplot.prom");
    std::string error;
    ASSERT_TRUE(airplot::replace_metrics_file(path, "airplot_wifi_readings_total 1\n", error));
    // An open descriptor stays bound to the file it was opened on, whatever the path names later.
    // Overwriting that file in place would change what this reader sees.
    const int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(airplot::replace_metrics_file(path, "airplot_wifi_readings_total 22\n", error));
    char text[64] = {};
    // The old text is 30 bytes long and the new one 31, so the length alone already tells which
    // file was read.
    EXPECT_EQ(read(reader, text, sizeof text - 1), 30);
    EXPECT_STREQ(text, "airplot_wifi_readings_total 1\n");
    close(reader);
    EXPECT_EQ(ts::read_file(path), "airplot_wifi_readings_total 22\n");
}

TEST(MetricsFile, FoldersMadeAndFailuresReportedOnce) {
    ts::TempDir dir;
    // Neither node nor textfile exists in the fresh folder, so the write can succeed just when
    // both were made on the way.
    airplot::MetricsFile made = airplot::metrics_file_at(dir.file("node/textfile/airplot.prom"));
    ts::OutputCapture err;
    airplot::write_metrics_file(made, "airplot_wifi_up 0\n", err.file());
    EXPECT_FALSE(made.failed);
    EXPECT_EQ(ts::read_file(dir.file("node/textfile/airplot.prom")), "airplot_wifi_up 0\n");

    // A regular file takes the place where the path needs a folder, which gives "Not a directory".
    ts::write_file(dir.file("plain"), "");
    airplot::MetricsFile lost;
    lost.path = dir.file("plain/airplot.prom");  // a folder that cannot be
    airplot::write_metrics_file(lost, "airplot_wifi_up 0\n", err.file());
    airplot::write_metrics_file(lost, "airplot_wifi_up 1\n", err.file());
    EXPECT_TRUE(lost.failed);
    // Both failed writes went to this capture, yet one message is expected: the second failure is
    // silent. The successful write above shares the capture too, so it must have printed nothing.
    EXPECT_EQ(err.take(),
              "error: cannot write metrics file " + lost.path + ": Not a directory\n");
}

}  // namespace

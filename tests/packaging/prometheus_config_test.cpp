// SPDX-License-Identifier: MIT
// packaging/prometheus as a fleet's administrator takes it: the configurations and rules as
// promtool checks them, the alert rules on constructed series, and the user unit's command
// line as the program takes it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/http_client.h"
#include "tests/support/process.h"
#include "tests/support/prometheus_server.h"

namespace {

namespace ts = testing_support;

const std::string kExamples = AIRPLOT_SOURCE_DIR "/packaging/prometheus/";

ts::ProcessResult promtool(const std::vector<std::string>& args) {
    ts::ProcessSpec command;
    command.argv = {ts::promtool_path};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    return ts::run_process(command);
}

TEST(PrometheusExamples, PromtoolTakesThem) {
    REQUIRE_PROMETHEUS();
    const std::vector<std::string> checks[] = {
        {"check", "config", kExamples + "prometheus.yml"},  // with the rules it names
        {"check", "config", "--agent", kExamples + "prometheus-agent.yml"},
        {"check", "rules", kExamples + "airplot-rules.yml"},
    };
    for (const std::vector<std::string>& check : checks) {
        SCOPED_TRACE(check.back());
        const ts::ProcessResult r = promtool(check);
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    }
}

TEST(PrometheusExamples, AlertsFireOnTheirSeries) {
    REQUIRE_PROMETHEUS();
    const ts::ProcessResult r =
        promtool({"test", "rules", AIRPLOT_SOURCE_DIR "/tests/packaging/airplot-rules.test.yml"});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("SUCCESS"), std::string::npos) << r.out;
}

TEST(PrometheusExamples, TheUserUnitsCommandRuns) {
    std::string exec_start;
    for (const std::string& line : ts::lines_of(ts::read_file(kExamples + "airplot.service")))
        if (line.starts_with("ExecStart=")) exec_start = line.substr(10);
    std::istringstream words(exec_start);
    std::vector<std::string> argv;
    for (std::string word; words >> word;) argv.push_back(word);
    ASSERT_FALSE(argv.empty());
    EXPECT_EQ(argv[0], "/usr/bin/airplot");
    // The built program on a free port, for a second.
    ts::ProcessSpec command;
    command.argv = {ts::airplot_binary()};
    for (std::size_t i = 1; i < argv.size(); ++i)
        command.argv.push_back(argv[i] == "9101" ? std::to_string(ts::free_tcp_port()) : argv[i]);
    command.argv.insert(command.argv.end(), {"--duration", "1"});
    const ts::ProcessResult r = ts::run_process(command);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Only the timed run's closing line.
    EXPECT_TRUE(r.err.starts_with("airplot: ") && ts::count_of(r.err, "\n") == 1) << r.err;
}

}  // namespace

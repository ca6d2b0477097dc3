// SPDX-License-Identifier: MIT
#include "toolkit/record/stop_signal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace tk = tilekit;
using Clock = std::chrono::steady_clock;

namespace {

// The wake pipe and the stop request are shared by the whole process, so the suite opens the pipe
// once, before the handlers are installed, and clears the request around each test to keep one
// test's signals out of the next.
class StopSignalTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(tk::open_wake_pipe());
        tk::install_stop_handlers();
    }
    void SetUp() override { tk::clear_stop_request(); }
    void TearDown() override { tk::clear_stop_request(); }
};

// Runs wait_for_wake(seconds) on its own thread; the wait's length, or a negative value when it
// did not end within `limit` (the thread is then left behind).
class Waiter {
  public:
    explicit Waiter(double seconds) {
        // The future is taken before the promise moves into the lambda, as a moved-from promise
        // has no state left to hand out. The lambda is mutable because set_value changes its
        // captured promise.
        std::promise<double> result;
        length_ = result.get_future();
        thread_ = std::thread([seconds, result = std::move(result)]() mutable {
            const auto start = Clock::now();
            tk::wait_for_wake(seconds);
            result.set_value(std::chrono::duration<double>(Clock::now() - start).count());
        });
    }
    ~Waiter() {
        // Destroying a joinable std::thread terminates the program. Detaching is possible because
        // the thread holds its own copy of seconds and the promise, and uses nothing of this
        // Waiter.
        if (thread_.joinable()) thread_.detach();
    }
    pthread_t handle() { return thread_.native_handle(); }
    bool done() { return length_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    double length(double limit) {
        // On a timeout the thread stays joinable for the destructor to detach. After a success
        // this can't be called again, since get() uses up the future.
        if (length_.wait_for(std::chrono::duration<double>(limit)) != std::future_status::ready)
            return -1;
        thread_.join();
        return length_.get();
    }

  private:
    std::future<double> length_;
    std::thread thread_;
};

TEST_F(StopSignalTest, PipeEndsAreCloseOnExecAndNonBlocking) {
    for (int end : {tk::wake_pipe_read_end(), tk::wake_pipe_write_end()}) {
        ASSERT_NE(end, -1);
        EXPECT_TRUE(fcntl(end, F_GETFD) & FD_CLOEXEC) << end;
        EXPECT_TRUE(fcntl(end, F_GETFL) & O_NONBLOCK) << end;
    }
}

TEST_F(StopSignalTest, SignalEndsALongWaitAtOnce) {
    for (int signal : {SIGINT, SIGTERM}) {
        // The SIGINT round leaves its request set, which would end the SIGTERM round's wait before
        // its signal was sent.
        tk::clear_stop_request();
        Waiter waiter(3600);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(tk::stop_requested());
        kill(getpid(), signal);  // to the process: any thread may take it
        const double length = waiter.length(60);
        EXPECT_GE(length, 0) << "a wait of an hour was not ended by signal " << signal;
        EXPECT_TRUE(tk::stop_requested()) << signal;
    }
}

TEST_F(StopSignalTest, RequestBeforeTheWaitEndsItAtOnce) {
    tk::request_stop();
    Waiter waiter(3600);
    EXPECT_GE(waiter.length(60), 0);
    EXPECT_TRUE(tk::stop_requested());
}

// Atomic because the handler counts on the waiter's thread while the test's thread reads.
std::atomic<int> interruptions{0};
extern "C" void count_interruption(int) {
    interruptions.fetch_add(1);
}

TEST_F(StopSignalTest, OtherSignalsInterruptingThePollDoNotShortenTheWait) {
    struct sigaction action {};
    action.sa_handler = count_interruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // poll fails with EINTR
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    interruptions = 0;

    const double wanted = 0.6;
    Waiter waiter(wanted);
    // The thread is joined only in length(), so its handle is still valid if the wait ends between
    // done() and pthread_kill. With a signal every 40 ms, a wait of 0.6 s is interrupted about 15
    // times.
    while (!waiter.done()) {
        pthread_kill(waiter.handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    const double length = waiter.length(60);
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_GE(interruptions.load(), 1);
    EXPECT_GE(length, wanted);
    EXPECT_FALSE(tk::stop_requested());
}

TEST_F(StopSignalTest, ClearingEmptiesThePipeSoThatTheNextWaitRunsItsCourse) {
    tk::request_stop();
    // With two requests, clearing has to remove everything they left in the pipe; a leftover byte
    // would cut the next wait below 0.2 s.
    tk::request_stop();
    tk::clear_stop_request();
    EXPECT_FALSE(tk::stop_requested());
    Waiter waiter(0.2);
    EXPECT_GE(waiter.length(60), 0.2);
}

TEST_F(StopSignalTest, HandlerNeitherBlocksOnAFullPipeNorChangesErrno) {
    const char bytes[4096] = {};
    // The write end is non-blocking, so the loop ends with a failed write once the pipe is full.
    while (write(tk::wake_pipe_write_end(), bytes, sizeof bytes) > 0) {
    }
    errno = EDOM;
    // Taken by this thread before kill returns; a blocking write would hang here and a lost
    // errno would show EAGAIN.
    kill(getpid(), SIGTERM);
    EXPECT_TRUE(tk::stop_requested());
    EXPECT_EQ(errno, EDOM);
}

}  // namespace

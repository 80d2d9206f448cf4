#include "vesk_core/log/line_sink.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <spdlog/logger.h>

namespace {

using vesk_core::log::LineSink;

// A pipe whose read end is drained by a thread of its own, so writers never block on it.
class CapturedPipe {
public:
    CapturedPipe() {
        if (::pipe(fds_) != 0) throw std::runtime_error("pipe failed");
        reader_ = std::thread([this] {
            char buffer[65536];
            for (;;) {
                const auto n = ::read(fds_[0], buffer, sizeof buffer);
                if (n <= 0) return;
                text_.append(buffer, static_cast<std::size_t>(n));
            }
        });
    }
    ~CapturedPipe() {
        close_write_end();
        if (reader_.joinable()) reader_.join();
        ::close(fds_[0]);
    }
    int write_end() const { return fds_[1]; }

    // Everything written, once the writers are done.
    const std::string& text() {
        close_write_end();
        reader_.join();
        return text_;
    }

private:
    void close_write_end() {
        if (fds_[1] >= 0) ::close(std::exchange(fds_[1], -1));
    }

    int fds_[2] = {-1, -1};
    std::thread reader_;
    std::string text_;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(LineSink, LinesFromManyThreadsStayWholeShortAndLong) {
    CapturedPipe pipe;
    auto sink = std::make_shared<LineSink>(pipe.write_end(), false);
    spdlog::logger logger("lines", sink);
    logger.set_pattern("%v");
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    // Each thread's lines are its letter repeated; every seventh is longer than PIPE_BUF.
    const auto body_of = [](int thread, int line) {
        return std::string(line % 7 == 0 ? PIPE_BUF * 3 : 40 + line % 50, static_cast<char>('a' + thread));
    };
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i) logger.info("{}", body_of(t, i));
            });
        }
    }
    std::map<char, std::vector<std::size_t>> lengths;
    for (const auto& line : lines_of(pipe.text())) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.find_first_not_of(line.front()), std::string::npos) << "two lines mixed";
        lengths[line.front()].push_back(line.size());
    }
    ASSERT_EQ(lengths.size(), std::size_t{kThreads});
    for (int t = 0; t < kThreads; ++t) {
        const auto& seen = lengths[static_cast<char>('a' + t)];
        ASSERT_EQ(seen.size(), std::size_t{kLines});
        for (int i = 0; i < kLines; ++i) EXPECT_EQ(seen[i], body_of(t, i).size()) << "thread " << t << " line " << i;
    }
}

TEST(LineSink, ANewPatternReachesThreadsThatAlreadyLogged) {
    CapturedPipe pipe;
    auto sink = std::make_shared<LineSink>(pipe.write_end(), false);
    spdlog::logger logger("patterns", sink);
    logger.set_pattern("first %v");
    std::thread([&] { logger.info("one"); }).join();
    logger.info("two");
    logger.set_pattern("[%n] %l: %v");
    std::thread([&] { logger.warn("three"); }).join();
    logger.error("four");
    EXPECT_EQ(pipe.text(), "first one\nfirst two\n[patterns] warning: three\n[patterns] error: four\n");
}

TEST(LineSink, ColorsWrapOnlyTheMarkedRange) {
    CapturedPipe pipe;
    auto plain = std::make_shared<LineSink>(pipe.write_end(), false);
    auto colored = std::make_shared<LineSink>(pipe.write_end(), true);
    spdlog::logger logger("colors", spdlog::sinks_init_list{colored, plain});
    logger.set_pattern("<%^%l%$> %v");
    logger.info("ready");
    logger.error("broken");
    spdlog::logger unmarked("unmarked", colored);
    unmarked.set_pattern("%l %v");
    unmarked.warn("no range");
    EXPECT_EQ(pipe.text(),
              "<\033[32minfo\033[m> ready\n<info> ready\n"
              "<\033[31m\033[1merror\033[m> broken\n<error> broken\n"
              "warning no range\n");
}

}  // namespace

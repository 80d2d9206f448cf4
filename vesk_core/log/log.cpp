#include "vesk_core/log/log.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "vesk_core/log/line_mask.hpp"
#include "vesk_core/log/line_sink.hpp"
#include "vesk_core/memory/memory.hpp"

namespace vesk_core::log {
namespace {

std::atomic<LineMask> installed_mask{nullptr};

// Every logger's lines pass masked_line before any sink (standard error, a test's capture)
// holds them.
class MaskingLogger final : public spdlog::logger {
public:
    MaskingLogger(std::string name, std::shared_ptr<spdlog::sinks::sink> sink)
        : spdlog::logger(std::move(name), std::move(sink)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        const std::string_view payload(message.payload.data(), message.payload.size());
        if (auto masked = masked_line(payload)) {
            spdlog::details::log_msg copy = message;
            copy.payload = spdlog::string_view_t(masked->data(), masked->size());
            spdlog::logger::sink_it_(copy);
            return;
        }
        spdlog::logger::sink_it_(message);
    }
};

spdlog::level::level_enum parse_level(const std::string& level) {
    if (level == "warning") return spdlog::level::warn;
    const auto parsed = spdlog::level::from_str(level);
    return parsed == spdlog::level::off && level != "off" ? spdlog::level::info : parsed;
}

std::shared_ptr<spdlog::sinks::sink> shared_sink() {
    static const std::shared_ptr<spdlog::sinks::sink> sink = LineSink::standard_error();
    return sink;
}

std::once_flag root_once;

void ensure_root() {
    std::call_once(root_once, [] {
        auto logger = std::make_shared<MaskingLogger>("root", shared_sink());
        const char* level = std::getenv("VESK_LOG_LEVEL");
        logger->set_level(parse_level(level ? level : "info"));
        logger->set_pattern("%Y-%m-%d %H:%M:%S.%e %^%l%$ [%n] %v");
        spdlog::set_default_logger(logger);
        spdlog::set_level(logger->level());
    });
}

}  // namespace

void install_line_mask(LineMask mask) noexcept { installed_mask.store(mask, std::memory_order_release); }

std::optional<std::string> masked_line(std::string_view line) {
    const LineMask mask = installed_mask.load(std::memory_order_acquire);
    return mask == nullptr ? std::nullopt : mask(line);
}

void configure(const std::string& level) {
    ensure_root();
    spdlog::set_level(parse_level(level));
}

spdlog::logger& root() {
    ensure_root();
    return *spdlog::default_logger_raw();
}

std::shared_ptr<spdlog::logger> get(const std::string& module) {
    ensure_root();
    if (auto existing = spdlog::get(module)) return existing;
    const memory::OutsideHeavyWork kept_for_the_process;
    auto logger = std::make_shared<MaskingLogger>(module, shared_sink());
    logger->set_level(spdlog::default_logger_raw()->level());
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e %^%l%$ [%n] %v");
    try {
        spdlog::register_logger(logger);
    } catch (const spdlog::spdlog_ex&) {
        return spdlog::get(module);  // another thread registered it first
    }
    return logger;
}

}  // namespace vesk_core::log

/*
 * Turns a route handler into a callable tool and each outcome of a call into a tool result.
 * create_wrapper_function wraps the handler once and returns a closure; on a call the closure
 * prepares the headers, checks the key, builds the arguments and passes them to
 * execute_and_process_response. That function logs and rethrows what the handler throws, and the
 * closure turns it into error text through message_of. Background tasks collect in the call's
 * CallScratch and reach hand_over only after a normal return.
 */
#include "vesk_server_plugins/handler/mcp/tool_call.hpp"

#include <exception>

#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/handler/model/validation_context.hpp"

namespace vesk_server_plugins::handler::mcp {
namespace {

using vesk_core::http::Response;

// Gives the parameter names only, as in ['request', 'headers'], so the log line shows no argument
// values.
std::string parameter_list(const RouteHandler& handler) {
    std::string out = "[";
    for (const auto& parameter : handler.parameters()) {
        if (out.size() > 1) out += ", ";
        out += '\'' + parameter.name + '\'';
    }
    return out + "]";
}

// What an answer is, without its content: it may hold users' data.
std::string describe(const RouteAnswer& answer) {
    // No passthrough means the answer is an envelope; otherwise it is a Response, and one that is
    // not a redirect is called streamed.
    if (!answer.passthrough) return "<JSON response, status " + std::to_string(answer.status) + ">";
    const Response& response = *answer.passthrough;
    const char* kind = response.is_redirect() ? "redirect" : "streamed";
    return std::string("<") + kind + " response, status " + std::to_string(response.status()) + ">";
}

// Picks the text the caller reads by the error's dynamic type; an error that matches none of the
// tests gives its own what().
std::string message_of(const std::exception& error) {
    if (const auto* invalid = dynamic_cast<const vesk_core::RequestValidationError*>(&error)) {
        return model::format_validation_errors("request", invalid->errors(), 0);
    }
    if (const auto* vesk = dynamic_cast<const vesk_core::VeskException*>(&error)) return vesk->message();
    // The JSON library's words quote what it read (an outside answer's text, a caller's):
    // the tool says what the route's 500 says.
    if (dynamic_cast<const vesk_core::Json::exception*>(&error) != nullptr) return "Internal Server Error";
    return error.what();
}

// Moves the tasks out of the call's scratch, which ends with the call. With no after_response to
// queue on, they run here, before the tool's result is returned.
void hand_over(vesk_core::http::BackgroundTasks& tasks, const protocol::CallContext& context) {
    if (tasks.empty()) return;
    auto work = tasks.take();
    if (context.after_response != nullptr) {
        for (auto& task : work) context.after_response->add_task(std::move(task));
    } else {
        vesk_core::http::BackgroundRunner::run_all(work);
    }
}

}  // namespace

protocol::ToolResult error_result(std::string message) { return protocol::ToolResult::error(std::move(message)); }

protocol::ToolResult execute_and_process_response(const std::string& tool_name, const WrappedHandler& wrapped,
                                                  CallArguments& arguments) {
    auto& log = vesk_core::log::root();
    try {
        RouteAnswer answer = wrapped.answer(arguments);
        if (log.should_log(spdlog::level::info)) {
            log.info("Response from handler {}: {}", tool_name, describe(answer));
        }
        // The envelope itself becomes the structured content: nothing is written and read back.
        if (!answer.passthrough) {
            protocol::ToolResult result;
            // An envelope already written as text is passed on as text; otherwise its value is
            // used. The result gets one of the two, not both.
            if (answer.envelope_text) {
                result.structured_text = std::move(answer.envelope_text);
                return result;
            }
            result.structured = std::move(answer.envelope);
            return result;
        }
        const Response& response = *answer.passthrough;
        if (response.is_redirect()) {
            protocol::ToolResult result;
            // A redirect to /login with status 307 gives {"redirect": "/login", "status": 307};
            // without a Location header the redirect text is empty.
            result.structured = Json{{"redirect", response.header("Location").value_or("")},
                                     {"status", response.status()}};
            return result;
        }
        // This is a normal return and not a throw, so the handler's background tasks are still
        // handed over.
        return error_result(kUnhandledResponseText);
    } catch (const std::exception& error) {
        log.info("Error in _execute_and_process_response: {}", vesk_core::log::log_text_of(error));
        // Rethrown so that the closure builds the error result and skips the background tasks.
        throw;
    }
}

protocol::ToolFunction create_wrapper_function(std::shared_ptr<const ToolSignature> signature, RouteHandlerPtr handler,
                                               std::shared_ptr<const auth::AuthenticationSchema> authentication_schema) {
    WrappedHandler wrapped = HttpHandler::wrap_response(std::move(handler));
    // The closure holds the signature, the wrapped handler and the schema itself, so it stays
    // callable after create_wrapper_function has returned.
    return [signature = std::move(signature), wrapped = std::move(wrapped),
            schema = std::move(authentication_schema)](const Json& arguments,
                                                        const protocol::CallContext& context) -> protocol::ToolResult {
        // Static, so the reference below has a list to bind to when the context carries no
        // headers.
        static const HeaderList no_headers;
        const HeaderList& headers = context.headers != nullptr ? *context.headers : no_headers;
        const HeaderList processed = process_colon_separated_api_key(headers);
        const RouteHandler& route = wrapped.handler();
        // The key is checked before the arguments are looked at; a refusal is the tool's
        // error answer, in the same form as every other refusal (a wrong user token's).
        if (schema && !route.is_public()) {
            try {
                schema->verify_authenticated(HttpHeaders(processed));
            } catch (const vesk_core::UnauthorizedException& refused) {
                return error_result(refused.message());
            }
        }

        // Must outlive the handler's run, because the hidden parameters in call point into it.
        CallScratch scratch;
        CallArguments call;
        try {
            call = transform_to_plugin_handler_arguments(*signature, route, processed, arguments, scratch);
        } catch (const vesk_core::ValueError& error) {
            return error_result(error.what());
        }

        auto& log = vesk_core::log::root();
        protocol::ToolResult result;
        try {
            if (log.should_log(spdlog::level::info)) {
                log.info("Executing handler {} with params: {}", signature->tool_name, parameter_list(route));
            }
            result = execute_and_process_response(signature->tool_name, wrapped, call);
        } catch (const std::exception& error) {
            const std::string message = message_of(error);
            // The caller reads the outside service's words; the log, the error's log text.
            const auto* logged = dynamic_cast<const vesk_core::log::LoggedAs*>(&error);
            // The log prefers the error's own log text; when that is missing or empty it gets the
            // same message as the caller.
            log.info("Error executing handler {}: {}", signature->tool_name,
                     logged != nullptr && !logged->log_text().empty() ? logged->log_text() : message);
            // Returning here skips hand_over, so tasks added before the failure are dropped with
            // scratch.
            return error_result(message);
        }
        hand_over(scratch.background_tasks, context);
        return result;
    };
}

}  // namespace vesk_server_plugins::handler::mcp

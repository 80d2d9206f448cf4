#pragma once
// What the handlers need of a plug-in whose routes are the tools of a remote server:
// the routes arrive after construction, so the handlers register them again once
// ensure_tools_loaded() says they are there. The remote-tool plug-in base implements it.
namespace vesk_server_plugins::handler {

class DeferredRoutes {
public:
    virtual ~DeferredRoutes() = default;
    // Loads the tools if none are held yet; true when at least one is held. Never throws.
    virtual bool ensure_tools_loaded() = 0;
    // Whether at least one tool is held, loading nothing.
    virtual bool tools_held() const = 0;
};

}  // namespace vesk_server_plugins::handler

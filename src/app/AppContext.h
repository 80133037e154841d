#pragma once
// What every screen of the window can reach: the session, the environment with its services, the
// action bus, and the open store that the screens' live queries read. The application makes one and
// hands it to the screens it builds; it lives as long as the process.
namespace vl {

class ActionBus;
class AppEnvironment;
class SessionStore;
class Store;

struct AppContext {
    SessionStore& session;
    AppEnvironment& environment;
    ActionBus& actions;
    Store& store;
};

} // namespace vl

#pragma once
// The four store-level actions of the action bus: open the training store, return to the main store,
// back up now and restore. They need the application delegate, so the shell sets them; the screens
// only call them through the bus.
namespace vl {

struct AppContext;
class AppDelegate;

// Sets the four actions on the context's action bus, replacing what was there.
void installStoreActions(const AppContext& context, AppDelegate& app);

} // namespace vl

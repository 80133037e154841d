/*
 * Each call of the returned factory builds a new MainView from the given context and parent.
 */
#include "shell/MainViewFactory.h"

#include "views/main/MainView.h"

namespace vl {

MainViewFactory standardMainView() {
    return [](const AppContext& context, QWidget* parent) -> QWidget* { return new MainView(context, parent); };
}

} // namespace vl

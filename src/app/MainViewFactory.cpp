/*
 * Supplies a factory that builds a new PlaceholderMainView from the context and parent given.
 */
#include "app/MainViewFactory.h"

#include "views/start/PlaceholderMainView.h"

namespace vl {

MainViewFactory standardMainView() {
    return [](const AppContext& context, QWidget* parent) -> QWidget* { return new PlaceholderMainView(context, parent); };
}

} // namespace vl

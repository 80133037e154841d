#pragma once
// The Products section: the products screen joined to the flows that live beside it
// (the product CSV import and export, and the stock change sheet opened from the editor).
class QWidget;

namespace vl {

struct AppContext;

QWidget* makeProductsSection(const AppContext& context, QWidget* parent);

} // namespace vl

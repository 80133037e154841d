/*
 * Creates the products screen and connects its requests to the CSV flows and the stock change
 * sheet. Import and export can start from the screen's own signals or from requests waiting on the
 * action bus, and both ways run the same two lambdas. Results come back to the screen as a banner
 * or as refreshed stock fields.
 */
#include "views/main/ProductsSection.h"

#include "app/ActionBus.h"
#include "app/AppContext.h"
#include "components/BannerView.h"
#include "components/SheetHost.h"
#include "views/products/ProductsView.h"
#include "views/stock/ProductCSVSheet.h"
#include "views/stock/StockChangeSheet.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace vl {

QWidget* makeProductsSection(const AppContext& context, QWidget* parent) {
    auto* view = new ProductsView(context, parent);
    const AppContext ctx = context;
    // The flows may outlast the screen, since another section can replace it meanwhile; the guard
    // then turns null and their late results are dropped.
    QPointer<ProductsView> guard(view);

    auto startImport = [ctx, guard] {
        if (!guard) return;
        ProductCSVScreens::startImport(ctx, guard, [guard](const Banner& b) {
            if (guard) guard->bannerView()->setBanner(b);
        });
    };
    auto exportAll = [ctx, guard] {
        if (!guard) return;
        if (auto b = ProductCSVScreens::exportProducts(ctx)) guard->bannerView()->setBanner(*b);
    };
    QObject::connect(view, &ProductsView::importRequested, view, startImport);
    QObject::connect(view, &ProductsView::exportRequested, view, exportAll);

    // File › Import Products… and Export Products… wait on the bus until this screen takes them.
    auto takeMenuRequests = [ctx, guard, startImport, exportAll] {
        // A hidden screen takes nothing, so a request is left for the screen that is shown.
        if (!guard || !guard->isVisible()) return;
        if (ctx.actions.takeImportRequest()) startImport();
        if (ctx.actions.takeExportRequest()) exportAll();
    };
    QObject::connect(&ctx.actions, &ActionBus::importRequestChanged, view, takeMenuRequests, Qt::QueuedConnection);
    QObject::connect(&ctx.actions, &ActionBus::exportRequestChanged, view, takeMenuRequests, Qt::QueuedConnection);
    // A request may have been made before this screen existed, so the bus is checked once without
    // a signal. The zero timer waits for the event loop, giving the caller time to show the view;
    // checked now, it would still be hidden.
    QTimer::singleShot(0, view, takeMenuRequests);

    QObject::connect(view, &ProductsView::stockSheetRequested, view, [ctx, guard](const StockSheetRequest& request) {
        if (!guard) return;
        SheetHost* host = SheetHost::of(guard);
        const auto mode = request.mode == StockSheetMode::receive ? StockChangeSheet::Mode::receive
                                                                   : StockChangeSheet::Mode::adjust;
        auto* sheet = new StockChangeSheet(ctx, mode, request.variantID);
        // Recording a change refreshes the stock fields of the screen already open, without
        // building it again.
        QObject::connect(sheet, &StockChangeSheet::changeRecorded, guard, &ProductsView::refreshStockFields);
        host->present(sheet, &StockChangeSheet::done, &StockChangeSheet::cancelled);
    });
    return view;
}

} // namespace vl

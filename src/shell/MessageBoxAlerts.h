#pragma once
// The program's alerts: a modal QMessageBox over the active window, plain text only, because the
// informative texts carry error sentences and names typed by users.
#include "platform/Alerts.h"

namespace vl {

class MessageBoxAlerts final : public AlertPresenter {
public:
    int present(const AlertRequest& request) override;
};

} // namespace vl

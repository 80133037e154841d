#pragma once
// The writes of the settings screen: the business details, the taxes and tax groups, the reorder days of
// cover, the unusual-change limits, the AI switch and model, and the backup settings of the store. Each
// checks that the acting user may change settings, changes its records, and saves at once; a save that
// fails is rolled back and thrown on as "Couldn't save: …", so nothing waits in the context for another
// screen's save or rollback.
#include "services/AlertService.h"
#include "utilities/AppError.h"
#include <QString>

namespace vl {

class AppSettings;
class Store;
class Tax;
class TaxGroup;
class User;

class SettingsError : public AppError {
public:
    static SettingsError notAllowed();
    static SettingsError couldNotSave(const QString& description);
    static SettingsError noBusinessName();
    static SettingsError badPercent();
    static SettingsError negativeLimits();
    static SettingsError notANumber();

private:
    using AppError::AppError;
};

struct BusinessDetails {
    QString businessName;
    QString address;
    QString phone;
    QString receiptFooter;
};

class SettingsService {
public:
    explicit SettingsService(Store& store) : store_(store) {}

    static constexpr int kMostDaysOfCover = 180;

    // A typed percent as the stored fraction: clamped to 0…100, then divided by 100.
    static double rateFromPercent(double percent);
    // One past the largest sort order, 0 when there is none.
    static qint64 nextTaxSortOrder(Store& store);
    static qint64 nextGroupSortOrder(Store& store);
    // A stored fraction in percent as the alert field shows it: one decimal, halves away from zero.
    static double percentShown(double fraction);

    // Stores the four fields trimmed and logs "Saved business details"; a blank name is refused.
    void saveBusiness(AppSettings& settings, const BusinessDetails& details, const User* by);

    void setTaxName(Tax& tax, const QString& name, const User* by);
    // `percent` as typed; not a number is refused, outside 0…100 clamped.
    void setTaxRate(Tax& tax, double percent, const User* by);
    void setGroupName(TaxGroup& group, const QString& name, const User* by);
    void setGroupHasTax(TaxGroup& group, Tax& tax, bool member, const User* by);
    // Without a settings record nothing is written.
    void makeDefault(AppSettings* settings, TaxGroup& group, const User* by);
    Tax* addTax(const User* by);
    TaxGroup* addGroup(const User* by);
    // Clears the default when it was this group, logs, and deletes it: its products keep no group.
    void deleteGroup(AppSettings* settings, TaxGroup& group, const User* by);

    // 0…180; logs "Set reorder days of cover to N".
    void setDaysOfCover(AppSettings& settings, int days, const User* by);
    // `percent` as typed (20 means 20 %); returns the stored rule.
    UnusualChangeRule saveAlerts(AppSettings& settings, double percent, double units, double value, const User* by);

    void setAIEnabled(AppSettings* settings, bool enabled, const User* by);
    void setAIModel(AppSettings* settings, const QString& model, const User* by);
    // The per-computer sound switch is not in the store; only its entry is.
    void logSounds(bool on, const User* by);
    void setAutoBackup(AppSettings* settings, bool on, const User* by);
    void useDefaultBackupFolder(AppSettings& settings, const User* by);

private:
    template <class Change>
    void write(const User* by, Change&& change);

    Store& store_;
};

} // namespace vl

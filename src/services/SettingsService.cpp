/*
 * Applies edits to the settings, tax and tax group records. Input that can be refused is checked
 * first; then a lambda holding the record changes goes to write(), which checks the user's right,
 * runs the lambda under saveOrRollBack and rewords a failure as a SettingsError. Where an activity
 * entry is made, it is logged inside that same lambda, so the entry and the change are saved or
 * undone together. The service holds only a reference to the store, so its calls depend on no
 * particular order.
 */
#include "services/SettingsService.h"

#include "models/Models.h"
#include "models/Store.h"
#include "services/ActivityLog.h"
#include "services/Permission.h"
#include "services/Saving.h"

#include <algorithm>
#include <cmath>

namespace vl {

SettingsError SettingsError::notAllowed() { return SettingsError(QStringLiteral("Only an admin can change settings.")); }
SettingsError SettingsError::couldNotSave(const QString& description) {
    return SettingsError(QStringLiteral("Couldn't save: ") + description);
}
SettingsError SettingsError::noBusinessName() { return SettingsError(QStringLiteral("Enter the business name.")); }
SettingsError SettingsError::badPercent() {
    return SettingsError(QStringLiteral("The percent must be more than 0 and no more than 100."));
}
SettingsError SettingsError::negativeLimits() { return SettingsError(QStringLiteral("Units and value can't be negative.")); }
SettingsError SettingsError::notANumber() { return SettingsError(QStringLiteral("Enter a number.")); }

// The permission check comes before the change runs, so a refused user touches no record. By the
// time a handler below sees an error, saveOrRollBack has already rolled the store back; the
// handlers only decide how the error is worded.
template <class Change>
void SettingsService::write(const User* by, Change&& change) {
    if (!userCan(by, Permission::changeSettings)) throw SettingsError::notAllowed();
    try {
        // SettingsError derives from AppError, so its handler has to come first. Otherwise a
        // refusal thrown inside a change would be wrapped a second time and gain the "Couldn't
        // save: " prefix.
        saveOrRollBack(store_, std::forward<Change>(change));
    } catch (const SettingsError&) {
        throw;
    } catch (const AppError& e) {
        throw SettingsError::couldNotSave(e.message());
    } catch (const std::exception& e) {
        throw SettingsError::couldNotSave(QString::fromUtf8(e.what()));
    }
}

// For example 17.5 gives 0.175, while 150 gives 1.0 and -5 gives 0. Clamping does not deal with
// NaN, which is why setTaxRate refuses it before calling this.
double SettingsService::rateFromPercent(double percent) { return std::clamp(percent, 0.0, 100.0) / 100.0; }

// Reads just the record with the highest sort order: if that is 4, the next is 5, even when lower
// numbers are free.
qint64 SettingsService::nextTaxSortOrder(Store& store) {
    const Tax* last = store.first<Tax>({}, {descending<Tax>(Tax::F::sortOrder)});
    return last ? last->sortOrder() + 1 : 0;
}

qint64 SettingsService::nextGroupSortOrder(Store& store) {
    const TaxGroup* last = store.first<TaxGroup>({}, {descending<TaxGroup>(TaxGroup::F::sortOrder)});
    return last ? last->sortOrder() + 1 : 0;
}

// Scaling by 1000 before rounding keeps one decimal of the percent: 0.1234 becomes 123.4, rounds
// to 123 and shows as 12.3.
double SettingsService::percentShown(double fraction) { return std::round(fraction * 1000.0) / 10.0; }

void SettingsService::saveBusiness(AppSettings& settings, const BusinessDetails& details, const User* by) {
    // Checked here as well as in write(), so that a user without the right is told so rather than
    // being asked for a business name.
    if (!userCan(by, Permission::changeSettings)) throw SettingsError::notAllowed();
    const QString name = details.businessName.trimmed();
    if (name.isEmpty()) throw SettingsError::noBusinessName();
    write(by, [&] {
        settings.setBusinessName(name);
        settings.setAddress(details.address.trimmed());
        settings.setPhone(details.phone.trimmed());
        settings.setReceiptFooter(details.receiptFooter.trimmed());
        logActivity(store_, ActivityKind::settings, QStringLiteral("Saved business details"), {}, by);
    });
}

void SettingsService::setTaxName(Tax& tax, const QString& name, const User* by) {
    write(by, [&] { tax.setName(name); });
}

void SettingsService::setTaxRate(Tax& tax, double percent, const User* by) {
    if (!userCan(by, Permission::changeSettings)) throw SettingsError::notAllowed();
    // Without this check clamping would quietly turn an infinite percent into a rate of 100 %.
    if (!std::isfinite(percent)) throw SettingsError::notANumber();
    write(by, [&] { tax.setRate(rateFromPercent(percent)); });
}

void SettingsService::setGroupName(TaxGroup& group, const QString& name, const User* by) {
    write(by, [&] { group.setName(name); });
}

// Membership is changed by reading the group's whole list of taxes, editing the copy and writing
// it back as the new list.
void SettingsService::setGroupHasTax(TaxGroup& group, Tax& tax, bool member, const User* by) {
    write(by, [&] {
        std::vector<Tax*> taxes = group.taxes();
        if (member) {
            taxes.push_back(&tax);
        } else {
            // Taxes are matched by id, not by pointer. Removing one that is not in the group
            // leaves the list as it was.
            std::erase_if(taxes, [&](const Tax* t) { return t->id() == tax.id(); });
        }
        // setToMany is given base-class pointers, and a vector of Tax pointers does not convert to
        // a vector of RecordBase pointers, so the list is copied element by element.
        std::vector<RecordBase*> members(taxes.begin(), taxes.end());
        store_.setToMany(&group, int(TaxGroup::F::taxes), members);
    });
}

void SettingsService::makeDefault(AppSettings* settings, TaxGroup& group, const User* by) {
    write(by, [&] {
        // The settings refer to the group by its id, so deleting the group means clearing this
        // value too; see deleteGroup.
        if (settings) settings->setDefaultTaxGroupID(group.id());
    });
}

// The new tax starts at rate 0 and is placed last. If the save fails, write() throws and the
// pointer to the rolled-back record never reaches the caller.
Tax* SettingsService::addTax(const User* by) {
    Tax* made = nullptr;
    write(by, [&] {
        made = store_.create<Tax>(QStringLiteral("New Tax"), 0.0, nextTaxSortOrder(store_));
        store_.insert(made);
    });
    return made;
}

TaxGroup* SettingsService::addGroup(const User* by) {
    TaxGroup* made = nullptr;
    write(by, [&] {
        made = store_.create<TaxGroup>(QStringLiteral("New Group"), nextGroupSortOrder(store_));
        store_.insert(made);
    });
    return made;
}

void SettingsService::deleteGroup(AppSettings* settings, TaxGroup& group, const User* by) {
    write(by, [&] {
        // The default is cleared in the same save as the deletion, so the settings are not left
        // holding the id of a deleted group. A different default stays untouched.
        if (settings && settings->defaultTaxGroupID() == group.id()) settings->setDefaultTaxGroupID(std::nullopt);
        // The entry quotes the group's name, so it is made while the group still exists, ahead of
        // the removal.
        logActivity(store_, ActivityKind::settings, QStringLiteral("Deleted tax group ") + group.name(), {}, by);
        store_.remove(&group);
    });
}

void SettingsService::setDaysOfCover(AppSettings& settings, int days, const User* by) {
    // 200 is stored as 180 and -5 as 0. The entry below quotes the clamped number, so the log
    // agrees with what was stored.
    const int n = std::clamp(days, 0, kMostDaysOfCover);
    write(by, [&] {
        settings.setReorderDaysOfCover(n);
        logActivity(store_, ActivityKind::settings, QStringLiteral("Set reorder days of cover to ") + QString::number(n),
                    {}, by);
    });
}

UnusualChangeRule SettingsService::saveAlerts(AppSettings& settings, double percent, double units, double value,
                                              const User* by) {
    if (!userCan(by, Permission::changeSettings)) throw SettingsError::notAllowed();
    // Written as a negated range so that NaN, which fails every comparison, is refused too. 0 is
    // refused and 100 accepted.
    if (!(percent > 0 && percent <= 100)) throw SettingsError::badPercent();
    // NaN and negative infinity are refused here, which leaves only positive infinity for the next
    // check.
    if (std::isnan(units) || std::isnan(value) || units < 0 || value < 0) throw SettingsError::negativeLimits();
    if (!std::isfinite(units) || !std::isfinite(value)) throw SettingsError::notANumber();
    UnusualChangeRule rule;
    write(by, [&] {
        settings.setUnusualPercent(percent / 100.0);
        settings.setUnusualMinUnits(units);
        settings.setUnusualMinValue(value);
        // Built after the three setters, so that the logged summary and the returned rule describe
        // the new limits and not the old ones.
        rule = UnusualChangeRule(&settings);
        logActivity(store_, ActivityKind::settings, QStringLiteral("Set the unusual stock change alert"), rule.summary(),
                    by);
    });
    return rule;
}

void SettingsService::setAIEnabled(AppSettings* settings, bool enabled, const User* by) {
    write(by, [&] {
        if (settings) settings->setAiEnabled(enabled);
        logActivity(store_, ActivityKind::ai,
                    enabled ? QStringLiteral("Switched the AI assistant on") : QStringLiteral("Switched the AI assistant off"),
                    {}, by);
    });
}

void SettingsService::setAIModel(AppSettings* settings, const QString& model, const User* by) {
    write(by, [&] {
        if (settings) settings->setAiModel(model);
        logActivity(store_, ActivityKind::ai, QStringLiteral("Set the AI model to ") + model, {}, by);
    });
}

// No record is changed here, but going through write() still applies the permission check and
// saves the entry.
void SettingsService::logSounds(bool on, const User* by) {
    write(by, [&] {
        logActivity(store_, ActivityKind::settings, on ? QStringLiteral("Turned sounds on") : QStringLiteral("Turned sounds off"),
                    {}, by);
    });
}

void SettingsService::setAutoBackup(AppSettings* settings, bool on, const User* by) {
    write(by, [&] {
        if (settings) settings->setAutoBackupOnQuit(on);
        logActivity(store_, ActivityKind::settings,
                    on ? QStringLiteral("Turned on backup when quitting") : QStringLiteral("Turned off backup when quitting"),
                    {}, by);
    });
}

void SettingsService::useDefaultBackupFolder(AppSettings& settings, const User* by) {
    write(by, [&] { settings.setBackupFolderPath(QString()); });
}

} // namespace vl

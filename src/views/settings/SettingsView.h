#pragma once
// The settings screen: one scrolling form of ten sections over the store's settings record, its taxes and
// tax groups, the AI assistant's key and the per-computer preferences. Switches, pickers and tax fields
// write at once; the business details, the alert limits and the AI key wait for their Save buttons. Every
// write goes through the settings service, which checks the acting user and saves or rolls back; the
// store, backup and restore buttons call the action bus, whose actions hold their own checks.
#include "app/AppContext.h"
#include "components/BannerView.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;

namespace vl {

class AppSettings;
struct ChangeSet;
class ElidedLabel;
class NumberField;
class SettingsService;
class TaxGroup;
template <class T> class LiveQuery;
class Tax;

class SettingsView final : public QWidget {
    Q_OBJECT
public:
    SettingsView(const AppContext& context, QWidget* parent = nullptr);
    ~SettingsView() override;

    // The scroll ids of the sections on screen, top to bottom.
    QStringList sectionIds() const;
    QWidget* section(const QString& id) const;
    QScrollArea* scrollArea() const { return scroll_; }
    const std::optional<Banner>& banner() const;
    BannerView* bannerView() const { return bannerView_; }

    // Copies the settings record and the AI key's masked form into the form; runs each time the screen
    // comes on screen.
    void load();
    // Takes the bus's scroll request, if any, and scrolls to its section on the next turn.
    void takeScrollRequest();

    // What the buttons run.
    void saveBusiness();
    void addTax();
    void addGroup();
    void confirmDeleteGroup(TaxGroup* group);
    void deleteGroup(TaxGroup* group);
    void saveAlerts();
    void useDefaultAlerts();
    void saveAIKey();
    void confirmRemoveAIKey();
    void removeAIKey();
    void testAI();
    void confirmRemoveSample();
    void removeSample();
    void setSoundsOn(bool on);

    bool aiTesting() const { return aiTesting_; }
    const std::optional<QString>& aiMaskedKey() const { return aiMaskedKey_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppSettings* settings() const;
    bool mayWrite();
    // Runs a write of the service, showing its sentence when it fails; true when it succeeded.
    template <class Write>
    bool attempt(Write&& write);

    QWidget* makeSection(const QString& id, const QString& header, QWidget* content, const QString& footer = {});
    QWidget* businessSection();
    QWidget* taxSection();
    QWidget* reorderSection();
    QWidget* alertsSection();
    QWidget* aiSection();
    QWidget* trainingSection();
    QWidget* soundsSection();
    QWidget* backupSection();
    QWidget* sampleSection();
    QWidget* aboutSection();

    void storeChanged(const ChangeSet& changes);
    void rebuildTaxRows();
    void refreshTaxes();
    void refreshSettingsRows();
    void rebuildAIRows();
    void rebuildTrainingRows();
    void refreshSample();
    void scrollTo(const QString& id);
    void setBanner(std::optional<Banner> banner);

    AppContext context_;
    std::unique_ptr<SettingsService> service_;
    std::unique_ptr<LiveQuery<AppSettings>> allSettings_;
    std::unique_ptr<LiveQuery<Tax>> taxes_;
    std::unique_ptr<LiveQuery<TaxGroup>> taxGroups_;

    BannerView* bannerView_;
    QScrollArea* scroll_;
    QVBoxLayout* form_;
    std::vector<std::pair<QString, QWidget*>> sections_;

    // Business
    QLineEdit* businessName_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* receiptFooter_ = nullptr;
    // Taxes
    QVBoxLayout* taxRows_ = nullptr;
    QVBoxLayout* groupRows_ = nullptr;
    struct TaxRow {
        Tax* tax;
        QLineEdit* name;
        NumberField* rate;
    };
    struct GroupRow {
        TaxGroup* group;
        QLineEdit* name;
        QLabel* rate;
        QLabel* isDefault;
        QPushButton* makeDefault;
        std::vector<std::pair<Tax*, QCheckBox*>> boxes;
    };
    std::vector<TaxRow> taxRowWidgets_;
    std::vector<GroupRow> groupRowWidgets_;
    std::vector<const void*> taxShape_;
    // Reordering and alerts
    QSpinBox* daysOfCover_ = nullptr;
    QLabel* daysLabel_ = nullptr;
    NumberField* percent_ = nullptr;
    NumberField* units_ = nullptr;
    NumberField* value_ = nullptr;
    // AI
    QVBoxLayout* aiRows_ = nullptr;
    QLineEdit* aiKey_ = nullptr;
    QPushButton* saveKey_ = nullptr;
    QLabel* aiKeyTitle_ = nullptr;
    QCheckBox* aiEnabled_ = nullptr;
    QComboBox* aiModel_ = nullptr;
    QPushButton* testButton_ = nullptr;
    QWidget* testingRow_ = nullptr;
    std::optional<QString> aiMaskedKey_;
    bool aiTesting_ = false;
    // Training
    QVBoxLayout* trainingRows_ = nullptr;
    std::optional<bool> trainingShape_;
    // Sounds
    QCheckBox* sounds_ = nullptr;
    // Backup
    QCheckBox* autoBackup_ = nullptr;
    ElidedLabel* backupFolder_ = nullptr;
    QLabel* fallbackNote_ = nullptr;
    QPushButton* useDefault_ = nullptr;
    QLabel* lastBackup_ = nullptr;
    // Sample data
    QWidget* sampleSection_ = nullptr;
    QLabel* sampleCount_ = nullptr;
    int sampleProducts_ = 0;

    bool loadedOnce_ = false;
};

} // namespace vl

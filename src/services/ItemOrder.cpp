#include "services/ItemOrder.h"

#include "models/Models.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QLocale>

#include <algorithm>

namespace vl {

namespace {

// Collation keys by name, kept for the life of the process: the catalogue's names change rarely, so
// a redraw sorts thousands of items by comparing ready keys instead of collating each pair afresh.
// A key depends only on the name and the language, and the cache starts over when the language does.
class NameKeys {
public:
    const QCollatorSortKey& key(const QString& name) {
        const QLocale locale;
        if (locale.name() != localeName_) {
            keys_.clear();
            localeName_ = locale.name();
            collator_ = QCollator(locale);
            collator_.setCaseSensitivity(Qt::CaseInsensitive);
        }
        auto at = keys_.constFind(name);
        if (at == keys_.constEnd()) at = keys_.insert(name, collator_.sortKey(name));
        return *at;
    }

private:
    QString localeName_ = QStringLiteral("-");
    QCollator collator_;
    QHash<QString, QCollatorSortKey> keys_;
};

NameKeys& nameKeys() {
    static NameKeys keys;
    return keys;
}

} // namespace

void sortByDisplayName(std::vector<ProductVariant*>& variants) {
    struct Keyed {
        QCollatorSortKey key;   // shared with the cache's copy
        ProductVariant* variant;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(variants.size());
    NameKeys& keys = nameKeys();
    for (ProductVariant* v : variants) keyed.push_back({keys.key(v->displayName()), v});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key.compare(b.key) < 0; });
    for (size_t i = 0; i < keyed.size(); ++i) variants[i] = keyed[i].variant;
}

} // namespace vl

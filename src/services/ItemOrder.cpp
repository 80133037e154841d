#include "services/ItemOrder.h"

#include "models/Models.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <array>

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

namespace {

// What a variant's display name is made of, compared without making the name.
struct NameParts {
    const Product* product = nullptr;
    QString productName;
    QStringList options;

    explicit NameParts(const ProductVariant* v)
        : product(v->product()), productName(product ? product->name() : QString()), options(v->optionValues()) {}
    bool same(const ProductVariant* v) const {
        const Product* p = v->product();
        return p == product && (!p || p->name() == productName) && v->optionValues() == options;
    }
};

} // namespace

void sortByDisplayName(std::vector<ProductVariant*>& variants) {
    // The order depends only on the items given, their order and their names. A redraw after a sale
    // usually asks again for the same items under the same names (only stock moved), so the last few
    // answers (the dashboard's and a report's, say) are kept and given again when all three match.
    struct Answer {
        std::vector<ProductVariant*> input;
        std::vector<NameParts> parts;
        std::vector<ProductVariant*> output;
        QString locale;
    };
    static std::array<Answer, 4> answers;
    static size_t next = 0;

    const QString locale = QLocale().name();
    for (const Answer& a : answers) {
        if (a.locale != locale || a.input != variants) continue;
        bool same = true;
        for (size_t i = 0; i < variants.size() && same; ++i) same = a.parts[i].same(variants[i]);
        if (same) {
            variants = a.output;
            return;
        }
    }
    Answer& last = answers[next];
    next = (next + 1) % answers.size();

    struct Keyed {
        QCollatorSortKey key;   // shared with the cache's copy
        ProductVariant* variant;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(variants.size());
    NameKeys& keys = nameKeys();
    last.parts.clear();
    last.parts.reserve(variants.size());
    for (ProductVariant* v : variants) {
        keyed.push_back({keys.key(v->displayName()), v});
        last.parts.emplace_back(v);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key.compare(b.key) < 0; });
    last.input = variants;
    last.locale = locale;
    for (size_t i = 0; i < keyed.size(); ++i) variants[i] = keyed[i].variant;
    last.output = variants;
}

} // namespace vl

/*
 * Turns a product's option names and comma-separated value lists into one variant per combination,
 * and collapses such a product back to a single variant. Generating parses the lists, builds the
 * combinations, and reuses current variants before making new ones, with SKUs built from a stem
 * and short value codes. Both operations work on copies and replace the variant list at the end,
 * so an early return leaves the draft as it was. Stored variants with stock or history survive
 * either operation, archived if they no longer fit.
 */
#include "services/ProductDraft.h"

#include "utilities/TextRules.h"

#include <algorithm>

namespace vl {

namespace {

// A character is a letter or a number by the Unicode properties of its first code point.
bool isLetterOrNumber(const QString& character) {
    if (character.isEmpty()) return false;
    // A character outside the basic plane takes two UTF-16 units, which must be joined before its
    // properties can be looked up.
    const char32_t first = character.at(0).isHighSurrogate() && character.size() > 1
                               ? QChar::surrogateToUcs4(character.at(0), character.at(1))
                               : char32_t(character.at(0).unicode());
    return QChar::isLetterOrNumber(first);
}

// The letters and numbers of a value, upper-cased, cut to its first three characters: "X-Large" → "XLA".
QString code(const QString& value) {
    QString out;
    int taken = 0;
    for (const QString& c : TextRules::graphemes(value.toUpper())) {
        if (taken == 3) break;
        if (!isLetterOrNumber(c)) continue;
        out += c;
        ++taken;
    }
    return out;
}

// Compares position by position, so ("M", "Red") equals ("m", "red") but not ("Red", "M").
bool equalIgnoringCase(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].toLower() != b[i].toLower()) return false;
    return true;
}

// Needs a stored variant: a draft that was never saved doesn't count, whatever quantity it holds.
// A negative quantity counts as stock too.
bool keptForHistory(const VariantDraft& v) {
    return v.existingID.has_value() && (v.hasHistory || v.quantityOnHand != 0);
}

} // namespace

std::vector<VariantDraft> ProductDraft::activeVariants() const {
    std::vector<VariantDraft> out;
    for (const VariantDraft& v : variants)
        if (!v.isArchived) out.push_back(v);
    return out;
}

// Keeps the order and the first spelling of each value: "Red, , red, Blue" gives "Red" and "Blue".
QStringList ProductDraft::values(const QString& text) {
    QStringList out;
    QStringList seen;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString value = piece.trimmed();
        if (value.isEmpty()) continue;
        const QString key = value.toLower();
        if (seen.contains(key)) continue;
        seen << key;
        out << value;
    }
    return out;
}

// The first non-blank SKU decides. With options and at least two variants, "TEE-RED-M" gives
// "TEE"; otherwise the whole SKU is the stem, hyphens included.
QString ProductDraft::skuStem() const {
    for (const VariantDraft& v : variants) {
        const QString sku = v.sku.trimmed();
        if (sku.isEmpty()) continue;
        if (sku.contains(QLatin1Char('-')) && !optionNames.isEmpty() && variants.size() >= 2)
            return sku.left(sku.indexOf(QLatin1Char('-')));
        return sku;
    }

    // With no SKU to go by, the name supplies the stem: "Classic Crew Tee" gives "CCT", and the
    // single word "Notebook" gives "NOTE".
    QString kept;
    QStringList keptCharacters;
    for (const QString& c : TextRules::graphemes(name.toUpper())) {
        if (c == QLatin1String(" ") || isLetterOrNumber(c)) {
            kept += c;
            keptCharacters << c;
        }
    }
    const QStringList words = kept.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString stem;
    if (words.size() < 2) {
        for (qsizetype i = 0; i < keptCharacters.size() && i < 4; ++i) stem += keptCharacters[i];
    } else {
        for (qsizetype i = 0; i < words.size() && i < 3; ++i) stem += TextRules::graphemes(words[i]).value(0);
    }
    return stem.isEmpty() ? QStringLiteral("ITEM") : stem;
}

void ProductDraft::generateVariants() {
    std::vector<QStringList> lists;
    for (const QString& text : optionValueLists) lists.push_back(values(text));
    if (optionNames.isEmpty() || lists.empty()) return;
    // One empty list would leave no combinations at all, and every current variant would then be
    // archived or dropped.
    for (const QStringList& l : lists)
        if (l.isEmpty()) return;

    // Starts from one empty combination so the first list has something to extend. Lists S, M and
    // Red, Blue give S/Red, S/Blue, M/Red, M/Blue.
    std::vector<QStringList> combinations{QStringList()};
    for (const QStringList& list : lists) {
        std::vector<QStringList> next;
        next.reserve(combinations.size() * size_t(list.size()));
        for (const QStringList& combination : combinations)
            for (const QString& value : list) next.push_back(combination + QStringList{value});
        combinations = std::move(next);
    }

    const QString stem = skuStem();
    const std::optional<VariantDraft> firstBefore =
        variants.empty() ? std::nullopt : std::optional<VariantDraft>(variants.front());

    // Variants are removed from here as combinations claim them, so none is used twice and what is
    // left over has no place in the new set.
    std::vector<VariantDraft> remaining = variants;
    std::vector<VariantDraft> result;
    result.reserve(combinations.size() + remaining.size());
    for (const QStringList& combination : combinations) {
        QStringList parts;
        for (const QString& value : combination) parts << code(value);
        const QString generatedSKU = stem + QLatin1Char('-') + parts.join(QLatin1Char('-'));

        // Archived variants are searched too, so bringing back a removed value revives its old
        // variant with its SKU and stock.
        auto match = std::find_if(remaining.begin(), remaining.end(),
                                  [&](const VariantDraft& v) { return equalIgnoringCase(v.optionValues, combination); });
        if (match != remaining.end()) {
            VariantDraft v = *match;
            remaining.erase(match);
            v.optionValues = combination;   // the letters as typed now win
            v.isArchived = false;
            result.push_back(std::move(v));
            continue;
        }
        // A variant without options, as a product has before its first generation, goes to the
        // first combination that finds no match.
        auto plain = std::find_if(remaining.begin(), remaining.end(),
                                  [](const VariantDraft& v) { return v.optionValues.isEmpty(); });
        if (plain != remaining.end()) {
            VariantDraft v = *plain;
            remaining.erase(plain);
            v.optionValues = combination;
            if (!v.existingID) v.sku = generatedSKU;   // a stored variant keeps its SKU
            result.push_back(std::move(v));
            continue;
        }
        VariantDraft v;
        v.optionValues = combination;
        v.sku = generatedSKU;
        if (firstBefore) {
            v.reorderPoint = firstBefore->reorderPoint;
            v.targetStock = firstBefore->targetStock;
        }
        result.push_back(std::move(v));
    }

    for (VariantDraft& v : remaining) {
        if (!keptForHistory(v)) continue;   // never saved, or stored without stock or history: dropped
        v.isArchived = true;
        result.push_back(std::move(v));
    }
    variants = std::move(result);
}

bool ProductDraft::removeOptions() {
    // These pointers refer into the variant list, which must therefore stay unchanged until the
    // single variant has been copied.
    std::vector<const VariantDraft*> keep;
    for (const VariantDraft& v : variants)
        if (keptForHistory(v)) keep.push_back(&v);
    // Two variants with stock or history can't be merged into one, so the draft is left untouched.
    if (keep.size() >= 2) return false;

    VariantDraft single = !keep.empty() ? *keep.front() : !variants.empty() ? variants.front() : VariantDraft{};
    single.optionValues.clear();
    single.isArchived = false;

    std::vector<VariantDraft> result{single};
    for (const VariantDraft& v : variants) {
        // Unsaved drafts vanish here, while other stored variants are archived even without stock
        // or history, unlike in generateVariants.
        if (!v.existingID || v.id == single.id) continue;
        VariantDraft archived = v;
        archived.isArchived = true;
        result.push_back(std::move(archived));
    }
    optionNames.clear();
    optionValueLists.clear();
    variants = std::move(result);
    return true;
}

} // namespace vl

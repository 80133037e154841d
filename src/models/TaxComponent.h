#pragma once
// One tax as it applied to a sale or return line, and the one text form in which lines keep their
// list of them (taxComponentsRaw): entries "name|rate" joined by ";".
#include <QHash>
#include <QString>

#include <vector>

namespace vl {

struct TaxComponent {
    QString name;
    double rate = 0;

    // Names lose "|" to "/" and ";" to ","; rates are written in the shortest text that reads back
    // exactly, with "." as the decimal point ("0.15", "1.0", "0.0", "5e-05" below 0.0001).
    static QString encode(const std::vector<TaxComponent>& components);
    // Never fails: pieces that are not exactly "name|number" are skipped.
    static std::vector<TaxComponent> decode(const QString& text);
    // The rate as encode writes it.
    static QString rateText(double rate);

    friend bool operator==(const TaxComponent& a, const TaxComponent& b) { return a.name == b.name && a.rate == b.rate; }
};

inline size_t qHash(const TaxComponent& c, size_t seed = 0) {
    // 0.0 and -0.0 compare equal, so they must hash alike.
    return qHashMulti(seed, c.name, c.rate == 0 ? 0.0 : c.rate);
}

} // namespace vl

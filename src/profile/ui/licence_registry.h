#pragma once
// The licences of what this program ships and links, shown on the licence page.
// Built-in entries cover the toolkit, the libraries and the bundled fonts; features
// that ship more (a model, a data set) add their entries at run time.
#include <QList>
#include <QString>
#include <QStringList>

namespace velto {

struct LicenceEntry {
    QStringList packages; // the packages this text covers
    QString text;         // paragraphs separated by an empty line

    bool operator==(const LicenceEntry &) const = default;
};

// The container keeps one (`licenceRegistryProvider`).
class LicenceRegistry {
public:
    void add(LicenceEntry entry);
    // Adds the entry unless an added entry covers the same packages; answers whether it was added.
    bool addOnce(LicenceEntry entry);
    // The built-in entries first, then the added ones in the order they came.
    QList<LicenceEntry> entries() const;
    // Every package named by an entry, sorted without regard to case.
    QStringList packages() const;
    QList<LicenceEntry> entriesFor(const QString &package) const;

    // What the program ships and links, whatever else is added.
    static const QList<LicenceEntry> &builtIn();

private:
    QList<LicenceEntry> m_added;
};

} // namespace velto

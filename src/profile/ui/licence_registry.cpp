/*
 * Keeps the program's licence texts: a fixed built-in list made once on first use, plus entries
 * added to a registry object at run time. Built-in entries join short attribution paragraphs with
 * the text of a bundled licence file whenever that file can be read from the compiled-in
 * resources. Queries merge built-in entries first and added entries after, so packages() and
 * entriesFor() see both. Package names are deduplicated and sorted without regard to case.
 */
#include "profile/ui/licence_registry.h"

#include <QFile>

#include <algorithm>

// The licence texts live in this static library: register them before first use.
static void initLicenceResources() { Q_INIT_RESOURCE(licences); }

namespace velto {

namespace {

// A bundled licence file, as shipped with the program.
QString bundledText(const QString &name)
{
    // Registers the resource bundle once, on the first lookup; Q_INIT_RESOURCE cannot be used
    // inside a namespace, hence the free function above.
    static const bool registered = [] {
        initLicenceResources();
        return true;
    }();
    Q_UNUSED(registered);
    QFile file(QStringLiteral(":/velto/licences/") + name);
    // An unreadable file yields an empty string, which callers treat as "no bundled text" and
    // skip.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Paragraphs are separated by one blank line in the stored text.
LicenceEntry entry(QStringList packages, QStringList paragraphs)
{
    return LicenceEntry{std::move(packages), paragraphs.join(QStringLiteral("\n\n"))};
}

// Builds the list in a fixed order; the order the page shows comes from packages(), which sorts
// it.
QList<LicenceEntry> makeBuiltIn()
{
    QList<LicenceEntry> out;
    // This program itself, under the licence in LICENSE at the top of its sources.
    {
        QStringList paragraphs{
            QStringLiteral("VELTO desktop"),
            QStringLiteral("Licensed under the GNU General Public License, version 3 or (at your option) any later "
                           "version (GPL-3.0-or-later). Its native crypto library links libsignal-protocol-c, which "
                           "is licensed under the GPL-3.0.")};
        // The bundled full licence text follows the summary paragraphs only when it could be read.
        const QString text = bundledText(QStringLiteral("VELTO-LICENSE.txt"));
        if (!text.isEmpty())
            paragraphs << text;
        out << entry({QStringLiteral("VELTO")}, paragraphs);
    }
    out << entry({QStringLiteral("Qt")},
                 {QStringLiteral("Qt 6 (Core, GUI, Widgets, Network, WebSockets, Concurrent, SVG)"),
                  QStringLiteral("Copyright 2016-2022 The Qt Company Ltd."),
                  QStringLiteral("Licensed under the GNU Lesser General Public License version 3 (LGPL-3) or the GNU "
                                 "General Public License version 2 (GPL-2).")});
    out << entry({QStringLiteral("QCoro")}, {QStringLiteral("QCoro: C++ coroutine support for Qt"),
                                             QStringLiteral("Copyright 2021-2022 Daniel Vrátil"),
                                             QStringLiteral("Licensed under the MIT License.")});
    out << entry({QStringLiteral("nlohmann/json")},
                 {QStringLiteral("JSON for Modern C++"), QStringLiteral("Copyright 2013-2022 Niels Lohmann"),
                  QStringLiteral("Licensed under the MIT License (Expat).")});
    out << entry({QStringLiteral("libsodium")},
                 {QStringLiteral("libsodium"), QStringLiteral("Copyright 2013-2017 Frank Denis"),
                  QStringLiteral("Licensed under the ISC License.")});
    out << entry({QStringLiteral("QtKeychain")},
                 {QStringLiteral("QtKeychain"),
                  QStringLiteral("Copyright 2011-2015 Frank Osterfeld, 2016 Mathias Hasselmann, 2018 François Revol"),
                  QStringLiteral("Licensed under the BSD 2-Clause License.")});
    out << entry({QStringLiteral("Linux-PAM")},
                 {QStringLiteral("Linux-PAM (local authentication)"),
                  QStringLiteral("Licensed under the BSD 3-Clause License or, at the recipient's choice, the GNU "
                                 "General Public License.")});
    // The runtime of the on-device presence check.
    out << entry({QStringLiteral("Arm NN")},
                 {QStringLiteral("Arm NN and its TensorFlow Lite parser (on-device presence check)"),
                  QStringLiteral("Copyright (c) 2020 ARM Limited and Contributors"),
                  QStringLiteral("Licensed under the MIT License.")});
    // What the native crypto library links.
    out << entry({QStringLiteral("libsignal-protocol-c")},
                 {QStringLiteral("libsignal-protocol-c (used by the native crypto library)"),
                  QStringLiteral("Copyright 2015-2020 Open Whisper Systems"),
                  QStringLiteral("Licensed under the GNU General Public License version 3 (GPL-3).")});
    out << entry({QStringLiteral("libsecp256k1")},
                 {QStringLiteral("libsecp256k1 (used by the native crypto library)"),
                  QStringLiteral("Copyright 2013-2021 Pieter Wuille, Andrew Poelstra, Gregory Maxwell, Jonas Nick, "
                                 "Russell O'Connor and the other secp256k1 contributors"),
                  QStringLiteral("Licensed under the MIT License (Expat).")});
    out << entry({QStringLiteral("OpenSSL")}, {QStringLiteral("OpenSSL libcrypto (used by the native crypto library)"),
                                               QStringLiteral("Copyright 1995-2020 The OpenSSL Project Authors"),
                                               QStringLiteral("Licensed under the Apache License 2.0.")});
    // The bundled fonts travel with their licence text.
    for (const auto &[family, file] :
         {std::pair{QStringLiteral("Pretendard"), QStringLiteral("Pretendard-LICENSE.txt")},
          std::pair{QStringLiteral("Fira Code"), QStringLiteral("FiraCode-LICENSE.txt")}}) {
        // Each font entry carries a name line and a licence line, plus its bundled licence file
        // when that file is present.
        QStringList paragraphs{family + QStringLiteral(" font"),
                               QStringLiteral("Licensed under the SIL Open Font License, Version 1.1.")};
        const QString text = bundledText(file);
        if (!text.isEmpty())
            paragraphs << text;
        out << entry({family}, paragraphs);
    }
    return out;
}

} // namespace

// Compares the package list exactly and in order, and only against added entries: adding {"Qt"}
// succeeds even though a built-in entry already names Qt.
bool LicenceRegistry::addOnce(LicenceEntry entry)
{
    for (const LicenceEntry &e : m_added) {
        if (e.packages == entry.packages)
            return false;
    }
    add(std::move(entry));
    return true;
}

const QList<LicenceEntry> &LicenceRegistry::builtIn()
{
    // A function-local static: built on the first call, which is also when the bundled files are
    // read, and shared by every registry.
    static const QList<LicenceEntry> list = makeBuiltIn();
    return list;
}

void LicenceRegistry::add(LicenceEntry entry) { m_added.append(std::move(entry)); }

// Returns a fresh merged copy on each call, built-in entries first.
QList<LicenceEntry> LicenceRegistry::entries() const { return builtIn() + m_added; }

QStringList LicenceRegistry::packages() const
{
    QStringList out;
    // A package named by several entries is listed once.
    for (const LicenceEntry &e : entries())
        for (const QString &p : e.packages)
            if (!out.contains(p))
                out << p;
    // Case-insensitive, so "libsecp256k1" comes before "Linux-PAM" and "nlohmann/json" before
    // "OpenSSL".
    std::sort(out.begin(), out.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return out;
}

QList<LicenceEntry> LicenceRegistry::entriesFor(const QString &package) const
{
    QList<LicenceEntry> out;
    // Matching is exact and case-sensitive; results keep built-in entries ahead of added ones.
    for (const LicenceEntry &e : entries())
        if (e.packages.contains(package))
            out << e;
    return out;
}

} // namespace velto

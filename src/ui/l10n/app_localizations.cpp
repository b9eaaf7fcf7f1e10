/*
 * Keeps one of two built-in text tables as the process-wide current table and resolves which
 * language a locale name or list of locales maps to. `install` swaps the current pointer, replaces
 * the toolkit's own translator to match, and then sends a language-change event so that widgets
 * retranslate. Locale names become language codes by cutting at the first separator and mapping
 * withdrawn codes. Anything unsupported resolves to Korean, except in `lookupAppLocalizations`,
 * which throws instead.
 */
#include "ui/l10n/app_localizations.h"

#include "foundation/errors.h"
#include "ui/l10n/app_localizations_en.h"
#include "ui/l10n/app_localizations_ko.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <algorithm>
#include <QTranslator>

namespace velto {

namespace {

// Null until the first `install`. After that it points at one of the two function-local tables,
// which live until exit, so it never dangles.
const AppLocalizations *g_current = nullptr;

const AppLocalizationsEn &english()
{
    // Built on first use and never destroyed before exit, so the address handed out stays valid
    // for the whole run.
    static const AppLocalizationsEn table;
    return table;
}

const AppLocalizationsKo &korean()
{
    static const AppLocalizationsKo table;
    return table;
}

// The toolkit's own texts (file dialogs, standard buttons, context menus) in the
// same language, from the translations Qt installs beside itself.
void installToolkitTranslations(const QString &languageCode)
{
    // At most one qtbase translator is installed at a time. QPointer turns null by itself if the
    // translator is destroyed elsewhere, for example with its parent application.
    static QPointer<QTranslator> current;
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is nothing to install into, so the call does nothing.
    if (!app)
        return;
    if (current) {
        QCoreApplication::removeTranslator(current);
        delete current;
    }
    // Parented to the application, so a translator that is never replaced is freed with it.
    auto *translator = new QTranslator(app);
    if (translator->load(QLocale(languageCode), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        current = translator;
    } else {
        // A missing translation file is only logged. The translator is deleted and no error
        // reaches the caller.
        qDebug().noquote() << "[AppLocalizations] no toolkit translations for" << languageCode;
        delete translator;
    }
}

} // namespace

const AppLocalizations &AppLocalizations::of()
{
    if (!g_current)
        throw StateError(QStringLiteral("no localisation table is installed"));
    return *g_current;
}

const AppLocalizations *AppLocalizations::current() { return g_current; }

void AppLocalizations::install(const QString &languageCode)
{
    // An unsupported code throws here, before `g_current` or the translators change.
    const AppLocalizations *next = &lookupAppLocalizations(languageCode);
    // "ko" and "ko_KR" give the same table, so installing either one a second time sends no event.
    if (next == g_current)
        return;
    g_current = next;
    qDebug().noquote() << "[AppLocalizations] language" << next->languageCode();
    // Passes the table's own code rather than the argument, so "en_US" loads the "en" toolkit
    // texts.
    installToolkitTranslations(next->languageCode());
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QEvent event(QEvent::LanguageChange);
        QCoreApplication::sendEvent(app, &event);
    }
}

QStringList supportedLanguageCodes() { return {QStringLiteral("en"), QStringLiteral("ko")}; }

QString canonicalLanguageCode(const QString &localeName)
{
    // The language is what comes before the region, encoding or modifier.
    const QString name = localeName.trimmed();
    // Position of the first "-", "_", "." or "@", or the whole length when there is none. For
    // example, "ko_KR.UTF-8" gives 2, so the result is "ko".
    const qsizetype end =
        std::find_if(name.cbegin(), name.cend(), [](QChar c) { return QStringView(u"-_.@").contains(c); }) -
        name.cbegin();
    QString code = name.left(end).toLower();
    // Language codes withdrawn from the standard, read as their replacements.
    static const QHash<QString, QString> deprecated = {
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    // A code that is not in the map comes back unchanged. For example, "IW_IL" becomes "iw", which
    // maps to "he".
    return deprecated.value(code, code);
}

bool isSupportedLocale(const QString &localeName)
{
    return supportedLanguageCodes().contains(canonicalLanguageCode(localeName));
}

const AppLocalizations &lookupAppLocalizations(const QString &localeName)
{
    const QString code = canonicalLanguageCode(localeName);
    if (code == QLatin1String("en"))
        return english();
    if (code == QLatin1String("ko"))
        return korean();
    // An empty or blank name gives an empty code and also ends here.
    throw ArgumentError(QStringLiteral("unsupported language: %1").arg(localeName));
}

QString resolveLanguage(const std::optional<QString> &preferredLocale)
{
    if (!preferredLocale || preferredLocale->trimmed().isEmpty())
        return QStringLiteral("ko");
    const QString code = canonicalLanguageCode(*preferredLocale);
    // Only an exact code match counts. For example, "fr_FR" gives "fr", matches nothing, and falls
    // through to Korean.
    for (const QString &supported : supportedLanguageCodes()) {
        if (supported == code)
            return supported;
    }
    return QStringLiteral("ko");
}

QString resolveLanguage(const std::optional<QString> &overrideLocale, const QStringList &deviceLocales)
{
    // A blank override is ignored. Only the first device locale is consulted, so ["fr", "en"]
    // gives "ko".
    if (overrideLocale && !overrideLocale->trimmed().isEmpty())
        return resolveLanguage(overrideLocale);
    if (deviceLocales.isEmpty())
        return resolveLanguage(std::nullopt);
    return resolveLanguage(std::optional<QString>(deviceLocales.first()));
}

QStringList deviceLocales() { return QLocale::system().uiLanguages(); }

QString formatWon(qint64 amount)
{
    // The magnitude as unsigned, so that the most negative amount has one too.
    const quint64 magnitude = amount < 0 ? quint64(0) - quint64(amount) : quint64(amount);
    const QString digits = QString::number(magnitude);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    // U+20A9 is the won sign.
    out += QChar(0x20A9);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the count of digits from it to the end is a multiple of
        // three. For "1234567", commas go before i=1 (6 left) and i=4 (3 left), giving
        // "₩1,234,567". Zero gives "₩0".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

} // namespace velto

#include "ui/l10n/korean_particles.h"

namespace velto {

namespace {

enum class EndSound { Vowel, Rieul, Consonant, Unknown };

bool isLatinVowel(QChar c) { return QStringLiteral("aeiouy").contains(c.toLower()); }

bool isLatinLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// A digit as it is read in Korean: 영, 일, 이, 삼, 사, 오, 육, 칠, 팔, 구.
EndSound digitSound(char16_t d)
{
    switch (d) {
    case '1':
    case '7':
    case '8':
        return EndSound::Rieul;
    case '0':
    case '3':
    case '6':
        return EndSound::Consonant;
    default:
        return EndSound::Vowel;
    }
}

// A Latin letter said by its name (에이, 비, 씨 ... 엘, 엠, 엔 ... 알 ...).
EndSound letterNameSound(QChar c)
{
    switch (c.toLower().unicode()) {
    case 'l':
    case 'r':
        return EndSound::Rieul;
    case 'm':
    case 'n':
        return EndSound::Consonant;
    default:
        return EndSound::Vowel;
    }
}

// How a Latin word ending at `end` (exclusive) sounds at its end when read as a
// word, the way loanwords and names are written in Hangul.
EndSound latinWordSound(const QString &w, qsizetype end)
{
    qsizetype start = end;
    while (start > 0 && isLatinLetter(w.at(start - 1)))
        --start;
    const QString word = w.mid(start, end - start);
    // Initialisms ("SMS", "URL", "PIN") are read letter by letter.
    if (word.size() <= 3 && word == word.toUpper())
        return letterNameSound(word.back());
    const QString lower = word.toLower();
    const QChar last = lower.back();
    const QChar before = lower.size() > 1 ? lower.at(lower.size() - 2) : QChar();
    // "-le" after a consonant is an "l" sound: Google, Apple, Kyle.
    if (lower.endsWith(QLatin1String("le")) && lower.size() > 2 && !isLatinVowel(lower.at(lower.size() - 3)))
        return EndSound::Rieul;
    switch (last.unicode()) {
    case 'l':
        return EndSound::Rieul;
    case 'm':
    case 'n':
        return EndSound::Consonant;
    case 'g':
        return before == QLatin1Char('n') ? EndSound::Consonant : EndSound::Vowel; // Bing, but dog
    case 'b':
    case 'c':
    case 'k':
    case 'p':
    case 't':
        // A stop after a vowel closes the syllable (Bob, Mac, Jack, Pat); after
        // another consonant it takes a vowel of its own (Mark, Camp).
        return isLatinVowel(before) || (last == QLatin1Char('k') && before == QLatin1Char('c')) ? EndSound::Consonant
                                                                                                : EndSound::Vowel;
    default:
        return EndSound::Vowel;
    }
}

EndSound endSound(const QString &word)
{
    qsizetype end = word.size();
    // Trailing spaces and closing marks do not change the sound: "VELTO)", "'민준'".
    static const QString closing = QStringLiteral(")]}>\"'.,!?\u201D\u2019\u300D\u300F\u3011");
    while (end > 0 && (word.at(end - 1).isSpace() || closing.contains(word.at(end - 1))))
        --end;
    if (end == 0)
        return EndSound::Unknown;
    const char16_t c = word.at(end - 1).unicode();
    if (c >= 0xAC00 && c <= 0xD7A3) {
        const int final = (c - 0xAC00) % 28;
        return final == 0 ? EndSound::Vowel : final == 8 ? EndSound::Rieul : EndSound::Consonant;
    }
    if (c >= 0x3131 && c <= 0x314E) // a consonant jamo on its own
        return c == 0x3139 ? EndSound::Rieul : EndSound::Consonant;
    if (c >= 0x314F && c <= 0x3163) // a vowel jamo
        return EndSound::Vowel;
    if (c >= '0' && c <= '9')
        return digitSound(c);
    if (isLatinLetter(QChar(c)))
        return latinWordSound(word, end);
    return EndSound::Unknown;
}

} // namespace

QString koreanParticle(const QString &word, KoreanParticle particle)
{
    const EndSound sound = endSound(word);
    const bool consonant = sound == EndSound::Consonant || sound == EndSound::Rieul;
    switch (particle) {
    case KoreanParticle::Object:
        return sound == EndSound::Unknown ? QStringLiteral("을(를)")
               : consonant                ? QStringLiteral("을")
                                          : QStringLiteral("를");
    case KoreanParticle::Topic:
        return sound == EndSound::Unknown ? QStringLiteral("은(는)")
               : consonant                ? QStringLiteral("은")
                                          : QStringLiteral("는");
    case KoreanParticle::With:
        return sound == EndSound::Unknown ? QStringLiteral("과(와)")
               : consonant                ? QStringLiteral("과")
                                          : QStringLiteral("와");
    case KoreanParticle::Subject:
        return sound == EndSound::Unknown ? QStringLiteral("이(가)")
               : consonant                ? QStringLiteral("이")
                                          : QStringLiteral("가");
    case KoreanParticle::Direction:
        // ㄹ takes 로 like a vowel: 서울로, 연필로.
        return sound == EndSound::Unknown     ? QStringLiteral("(으)로")
               : sound == EndSound::Consonant ? QStringLiteral("으로")
                                              : QStringLiteral("로");
    }
    return QString();
}

QString withKoreanParticle(const QString &word, KoreanParticle particle)
{
    return word + koreanParticle(word, particle);
}

} // namespace velto

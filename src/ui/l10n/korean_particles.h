#pragma once
// Korean particles that change with the sound the word before them ends in: 을/를,
// 으로/로, 은/는, 과/와 and 이/가. Every text that joins a name or the product name to one
// of them picks it here, so "VELTO를" and "민준과" come out right whatever the word.
#include <QString>

namespace velto {

// The product's name as the texts write it.
inline const QString kProductName = QStringLiteral("VELTO");

enum class KoreanParticle {
    Object,    // 을 after a final consonant, 를 after a vowel
    Direction, // 으로 after a final consonant other than ㄹ, 로 after a vowel or ㄹ
    Topic,     // 은 / 는
    With,      // 과 / 와
    Subject,   // 이 / 가
};

// The particle for `word`. The last Hangul syllable, jamo, digit (read in Korean) or
// Latin letter decides, after trailing spaces and closing punctuation; a Latin word
// is read as it is spoken ("VELTO" ends in a vowel, "Bob" and "Paul" in consonants,
// "Google" in ㄹ), a short all-capital one letter by letter ("SMS", "URL"). A word
// whose end sound cannot be told gets both forms ("을(를)", "(으)로").
QString koreanParticle(const QString &word, KoreanParticle particle);

// `word` followed by its particle: "VELTO를", "민준과".
QString withKoreanParticle(const QString &word, KoreanParticle particle);

} // namespace velto

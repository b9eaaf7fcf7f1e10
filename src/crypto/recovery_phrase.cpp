#include "crypto/recovery_phrase.h"
#include "foundation/errors.h"

#include <sodium.h>

namespace velto {

namespace {

constexpr char kLabel[] = "velto-mnemonic-v1"; // 17 bytes, no terminator hashed

const char *const kWords[256] = {
    "여명",     "가람",     "솔바람",   "파도",     "이슬",     "모닥불",   "지평선",   "나침반",   "물결",
    "빛살",     "구름",     "바람",     "하늘",     "별빛",     "달무리",   "새벽",     "안개",     "서리",
    "눈송이",   "봄비",     "여름",     "가을",     "겨울",     "햇살",     "노을",     "무지개",   "은하",
    "별자리",   "달빛",     "새싹",     "꽃잎",     "씨앗",     "뿌리",     "나무",     "숲길",     "오솔길",
    "계곡",     "폭포",     "호수",     "연못",     "강물",     "바다",     "모래",     "갯벌",     "해변",
    "파도결",   "물안개",   "산봉우리", "고원",     "들판",     "초원",     "평야",     "언덕",     "능선",
    "골짜기",   "돌담",     "돌멩이",   "조약돌",   "바위",     "절벽",     "동굴",     "샘물",     "옹달샘",
    "여울",     "갈대",     "억새",     "민들레",   "개나리",   "진달래",   "벚꽃",     "목련",     "장미",
    "연꽃",     "수련",     "해바라기", "코스모스", "국화",     "들꽃",     "매화",     "동백",     "단풍",
    "낙엽",     "솔잎",     "잣나무",   "느티나무", "버드나무", "대나무",   "소나무",   "전나무",   "참나무",
    "밤나무",   "감나무",   "복숭아",   "사과나무", "배나무",   "모과",     "참새",     "제비",     "두루미",
    "백로",     "왜가리",   "기러기",   "오리",     "갈매기",   "비둘기",   "까치",     "솔개",     "부엉이",
    "소쩍새",   "파랑새",   "딱새",     "종달새",   "나비",     "잠자리",   "반딧불",   "메뚜기",   "귀뚜라미",
    "풍뎅이",   "무당벌레", "개미",     "벌",       "나방",     "하루살이", "소금쟁이", "사슴벌레", "장수풍뎅이",
    "왕잠자리", "꿀벌",     "고라니",   "토끼",     "다람쥐",   "너구리",   "오소리",   "수달",     "고슴도치",
    "두더지",   "노루",     "사슴",     "여우",     "족제비",   "청솔모",   "뱀",       "도마뱀",   "개구리",
    "물고기",   "붕어",     "잉어",     "송어",     "은어",     "피라미",   "메기",     "가물치",   "참게",
    "가재",     "달팽이",   "지렁이",   "두꺼비",   "맹꽁이",   "물총새",   "논병아리", "구름다리", "징검다리",
    "돌다리",   "흙길",     "황토",     "검은땅",   "붉은흙",   "모래밭",   "갯모래",   "강가",     "물가",
    "냇가",     "개울",     "실개천",   "웅덩이",   "습지",     "산등성이", "산자락",   "산허리",   "산마루",
    "고갯길",   "재",       "비탈",     "기슭",     "들머리",   "숲속",     "나무숲",   "대숲",     "잡목림",
    "갈참나무", "졸참나무", "굴참나무", "봄날",     "봄꽃",     "봄바람",   "봄볕",     "여름날",   "여름밤",
    "가을날",   "가을바람", "겨울밤",   "겨울바람", "눈밭",     "눈길",     "얼음",     "고드름",   "서릿발",
    "동장군",   "아침",     "아침이슬", "아침햇살", "낮",       "점심",     "오후",     "저녁",     "황혼",
    "밤",       "밤하늘",   "자정",     "새벽녘",   "동트기",   "일출",     "일몰",     "정오",     "평화",
    "고요",     "침묵",     "여백",     "쉼",       "안온",     "포근함",   "따스함",   "온기",     "정겨움",
    "소박함",   "단순함",   "청명함",   "맑음",     "깨끗함",   "신선함",   "풍경",     "정경",     "경치",
    "전망",     "시야",     "지평",     "수평선",   "하늘가",   "구름길",   "바람길",   "물길",     "별길",
    "달길",     "빛길",     "흙냄새",   "풀냄새",
};

QByteArray sha256(const QByteArray &input)
{
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256(reinterpret_cast<unsigned char *>(digest.data()),
                       reinterpret_cast<const unsigned char *>(input.constData()), quint64(input.size()));
    return digest;
}

} // namespace

const QStringList &recoveryWordList()
{
    static const QStringList words = [] {
        QStringList out;
        out.reserve(256);
        for (const char *w : kWords)
            out << QString::fromUtf8(w).normalized(QString::NormalizationForm_C);
        return out;
    }();
    return words;
}

QStringList mnemonicFromEntropy(const QByteArray &seed)
{
    if (seed.isEmpty())
        throw ArgumentError(QStringLiteral("seed: must not be empty"));
    QByteArray input;
    input.reserve(int(sizeof kLabel) - 1 + seed.size() + 1);
    input.append(kLabel, int(sizeof kLabel) - 1);
    input.append(seed);
    input.append('\0'); // counter byte 0
    const QByteArray digest = sha256(input);
    const QStringList &words = recoveryWordList();
    QStringList phrase;
    phrase.reserve(12);
    for (int i = 0; i < 12; ++i)
        phrase << words[static_cast<unsigned char>(digest[i])];
    return phrase;
}

} // namespace velto

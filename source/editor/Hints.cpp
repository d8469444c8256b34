/*
 * Supplies the description texts of the interface in English and Japanese. Controls are looked up
 * by name in one constant table, whose keys mix parameter ids such as kick_punch with names of
 * interface parts such as graftView. Keyboard keys have no rows: their text is built from the note
 * number and the start of the phrase zone. The lookups come in pairs, one taking the language as a
 * flag and one that asks the interface setting and passes it on. The notices at the end fill a
 * placeholder in a translated sentence.
 */
#include "Hints.h"

#include "InterfaceLanguage.h"
#include "KickPitch.h"
#include "dsp/KeyMap.h"
#include "phrase/PhraseGenerator.h"

#include <array>

namespace td::ui::hints
{
namespace
{
// clang-format off
constexpr std::array<HintRow, 85> rows {{
    { "presetBar", "< > step through, click the name for the list, SAVE stores, DEL deletes", "< > で前後、名前を押すと一覧、SAVE で保存、DEL で削除" },
    { "tabMain", "MAIN page: the KICK, FLUX / WEAR, PHRASE and OUTPUT panels", "MAIN 画面: KICK・FLUX / WEAR・PHRASE・OUTPUT のパネル" },
    { "tabEdit", "EDIT page: the SUB FOOT, SUB, BEATER, SAMPLE, RESO, FLUX SETUP and OUTPUT DETAIL panels", "EDIT 画面: SUB FOOT・SUB・BEATER・SAMPLE・RESO・FLUX SETUP・OUTPUT DETAIL のパネル" },
    { "uiSize", "Window size (60 / 70 / 80 / 90 / 100 %)", "画面の大きさ（60 / 70 / 80 / 90 / 100 %）" },
    { "manual", "Open the manual in your browser", "マニュアルをブラウザで開く" },
    { "feedback", "Open the form for feedback, bug reports and requests in your browser", "感想・不具合・要望を送るフォームをブラウザで開く" },
    { "graftView", "The last hit's waveform. Drag up / down for PUNCH, left / right for PITCH T. Drop a WAV to graft its head onto the body; with Shift held, to match the kick to it", "最後に鳴ったショットの波形。上下にドラッグで PUNCH、左右で PITCH T。WAV をドロップすると、その頭をボディにつなぎます。Shift を押しながらドロップすると、キックをそれに合わせます" },
    { "sampleClear", "Remove the sample and play the synth alone", "サンプルを外して、シンセだけで鳴らす" },
    { "kick_tune", "The kick's pitch. Body and sub sound at it", "キックのピッチ。ボディとサブがこの高さで鳴ります" },
    { "kick_decay", "Length of the kick (to -60 dB)", "キックの長さ（-60 dB まで）" },
    { "kick_punch", "How far above the note the pitch starts before it falls", "打った瞬間にどれだけ上からピッチが落ちてくるか" },
    { "sample_graft", "Where the sample's head hands over to the body", "サンプルの頭からボディへ切り替える位置" },
    { "sub_level", "Level of the sub (a sine at TUNE)", "サブ（TUNE の高さのサイン波）の音量" },
    { "beater_level", "Level of the beater click", "ビーターのクリックの音量" },
    { "kick_key_snap", "Snap TUNE to semitones (equal temperament)", "TUNE を半音（12 平均律）に吸着させる" },
    { "sample_align", "Align the body's phase to the sample at the seam so they never cancel", "クロスフェードでサンプルとボディの位相を揃え、打ち消し合いを防ぎます" },
    { "lfoot_level", "How much quieter SUB FOOT (B0) is than MAIN FOOT", "SUB FOOT（B0）の音量を MAIN FOOT よりどれだけ下げるか" },
    { "lfoot_timing", "How much later (or earlier) SUB FOOT lands", "SUB FOOT が MAIN FOOT よりどれだけ遅れて（早く）踏むか" },
    { "lfoot_beater", "How much more (or less) beater SUB FOOT has", "SUB FOOT のビーターのクリックの強さの差" },
    { "flux", "How much each hit varies", "1 ショットごとのばらつきの量" },
    { "flux_strength", "Variation of how hard each hit is", "踏む強さのばらつき（音量・明るさ・アタック）" },
    { "flux_position", "Variation of where the beater lands (off centre: less body, more beater)", "ビーターが当たる位置のばらつき（中心から外れるとボディが減りビーターが増える）" },
    { "flux_drift", "Timing drift", "タイミングの走り・もたり" },
    { "fluxScope", "How far the last hit moved on the seven axes", "最後のショットで 7 つの軸がどれだけばらついたか" },
    { "wear", "How much the head wears in as the song goes on", "踏み続けるとヘッドがなじんでいく量" },
    { "wear_span", "Bars until the wear is complete", "WEAR が最大になるまでの小節数" },
    { "wear_reset_on_stop", "Start the wear over when the transport stops", "止めたら WEAR を最初に戻す" },
    { "phrase_enable", "Use the 12 PHRASE keys", "PHRASE キー（12 個）を使う" },
    { "phrase_loop", "Repeat while the key is held", "押している間くり返す" },
    { "phrase_quantize", "SYNC runs the pattern with the song, joining it where the song is. The others start it from the top at the next 16th, 8th or bar.", "SYNC は曲に合わせて回し、押した位置からパターンの途中に入る。ほかは次の 16 分・8 分・小節の頭から始める" },
    { "phrase_zone", "Which octave holds the PHRASE keys", "PHRASE キーを置くオクターブ" },
    { "phrase_swing", "Push the 16th offbeats late (FUNK 16, BREAKBEAT, 2-STEP)", "16 分の裏を後ろへずらす（FUNK 16・BREAKBEAT・2-STEP）" },
    { "phrase_dynamics", "How much the pattern's accents vary. 70 % as written", "パターンの強弱の振れ幅。70 % でパターンどおり" },
    { "phraseName", "The pattern played last. Drag it out into your DAW or a folder as a MIDI or WAV file", "最後に鳴らしたパターン。DAW やフォルダへドラッグすると MIDI か WAV のファイルになります" },
    { "phraseLock", "Keep the last played pattern. Press again to release", "最後に鳴らしたパターンを固定する。もう一度で解除" },
    { "phraseRandom", "Draw new patterns for the unlocked keys", "固定していないパターンを引き直す" },
    { "phraseFormat", "What a drag writes", "ドラッグで書き出す形式" },
    { "drive", "Saturation of the whole kick", "全体の歪み" },
    { "eq_tilt", "Tilt the whole sound brighter or darker", "全体のトーンバランス" },
    { "room_mix", "How much room", "部屋鳴りの量" },
    { "out_level", "Output level", "出力の音量" },
    { "body_pitch_time", "How fast the pitch falls", "ピッチが落ちきるまでの速さ" },
    { "body_curve", "Shape of the pitch fall", "ピッチの落ち方のカーブ" },
    { "body_shape", "Body waveform (sine to triangle)", "ボディの波形（サイン → 三角）" },
    { "body_drive", "Body saturation", "ボディの歪み" },
    { "body_attack", "Body attack", "ボディのアタック" },
    { "body_level", "Body level", "ボディの音量" },
    { "bodySolo", "Hear the body alone (not saved)", "ボディだけを聴く（保存しない）" },
    { "sub_decay", "Sub length (times DECAY)", "サブの長さ（DECAY に対する倍率）" },
    { "sub_harm", "Harmonics added to the sub (lets small speakers show the low end)", "サブに足す倍音（小さいスピーカーで低音を聞こえさせる）" },
    { "sub_phase", "Starting phase of the sub", "サブの初期位相" },
    { "subSolo", "Hear the sub alone (not saved)", "サブだけを聴く（保存しない）" },
    { "beater_snap", "Beater hardness: soft to hard (brighter click)", "ビーターの硬さ: 柔らかい → 硬い（クリックが明るくなる）" },
    { "beater_decay", "Length of the beater click", "ビーターのクリックの長さ" },
    { "beaterSolo", "Hear the beater alone (not saved)", "ビーターだけを聴く（保存しない）" },
    { "sample_start", "Where the sample starts", "サンプルの開始位置" },
    { "sample_pitch", "Pitch of the sample (on top of AUTO-TUNE)", "サンプルのピッチ（AUTO-TUNE の上に足す）" },
    { "sample_tone", "Brightness of the sample (centre = untouched)", "サンプルのトーン（中央でスルー）" },
    { "sample_attack", "Attack of the sample", "サンプルのアタック" },
    { "sample_xfade", "How long the seam crossfades from the sample to the body", "サンプルからボディへのクロスフェードの長さ" },
    { "sample_level", "Level of the sample", "サンプルの音量" },
    { "sample_reverse", "Play the sample backwards", "サンプルを逆再生" },
    { "sample_autotune", "Detect the sample's pitch and retune it to TUNE", "サンプルのピッチを検出し、TUNE に合わせる" },
    { "sample_embed", "Store the sample inside the session (off: only where the file is)", "セッションにサンプルを埋め込む（オフはファイルの場所だけを保存）" },
    { "sampleSolo", "Hear the sample alone (not saved)", "サンプルだけを聴く（保存しない）" },
    { "resoMeter", "How loud the head resonance is", "フロントヘッドのレゾナンスの大きさ" },
    { "reso_amount", "How much the front head resonates", "フロントヘッドのレゾナンスの量" },
    { "reso_thresh", "Hits softer than this do not ring the head", "これより弱いショットでは鳴らない" },
    { "reso_tune", "Pitch of the resonance (semitones from TUNE)", "レゾナンスのピッチ（TUNE からの半音）" },
    { "reso_port", "Size of the head's port hole. Bigger: the ring dies sooner and the low end tightens", "フロントヘッドのホールの大きさ。大きいほどレゾナンスが早く抜け、低音が締まります" },
    { "repeat_mode", "How hits vary: locked / per bar / always new", "ばらつきの決まり方: 毎回同じ / 小節ごと / 毎回新しく" },
    { "timing_mode", "STUDIO moves hits earlier and later; LIVE is for playing in real time (switches when playback stops)", "STUDIO はばらつきを前後どちらにも付ける、LIVE はリアルタイムで弾くとき向け（再生を止めると切り替わります）" },
    { "globalSeed", "Seed for all variation", "ばらつき全体のシード値" },
    { "seedDice", "Roll a new seed for the variation", "シード値を振り直す" },
    { "noTransport", "Transport stopped: every hit is drawn anew", "再生していないので、ばらつきは毎回新しく決まる" },
    { "trans_attack", "Emphasise the attack", "アタックの強調" },
    { "trans_sustain", "Emphasise the ring", "サステインの強調" },
    { "eq_low_cut", "Cut below this (20 Hz: off)", "これより下を削る（20 Hz で切らない）" },
    { "eq_presence_freq", "Frequency of the presence band", "持ち上げる帯域" },
    { "eq_presence_gain", "Boost or cut of the presence band", "その帯域の上げ下げ" },
    { "room_size", "Room size", "ルームサイズ" },
    { "room_predelay", "Delay before the room starts", "響きが始まるまでの間" },
    { "velocity_curve", "Velocity curve", "ベロシティカーブ" },
    { "vel_to_tone", "Harder hits are brighter", "強く踏むほど明るく" },
    { "vel_to_click", "Harder hits click more", "強く踏むほどビーターのクリックが増える" },
}};
// clang-format on

juce::String utf8 (const char* text)
{
    // The table's Japanese text is UTF-8, and building a juce::String straight from a char pointer
    // is meant for plain ASCII, so raw literals with Japanese in them have to pass through here.
    return juce::String::fromUTF8 (text);
}
} // namespace

// The span points into the constant array and copies nothing. It stays valid for the whole run, so
// callers may keep it. The texts in the rows are raw UTF-8 and have to be decoded as such before
// they are shown.
juce::Span<const HintRow> table()
{
    return { rows.data(), rows.size() };
}

juce::String forName (const juce::String& name, bool japanese)
{
    // A plain search from the top: the comparison is exact, including case, and the first matching
    // row wins, so a second row with the same key would never be reached. The array's size is
    // written out as 85 and is full, so a new row does not compile until that number is raised.
    for (const auto& row : rows)
        if (name == row.key)
            return utf8 (japanese ? row.japanese : row.english);
    // An unknown name gives an empty text and no error, so a misspelt key shows up only as a
    // missing hint.
    return {};
}

juce::String forName (const juce::String& name)
{
    // The language is asked on every call and not stored, so a text fetched after a switch is
    // already in the new language.
    return forName (name, language::isJapanese());
}

// The tests run from the most specific to the most general and the first match decides: the two
// foot keys, the tuned keys, the phrase zone, then a key without sound. Changing the order changes
// the text of a note that fits more than one of them.
juce::String forKey (int note, int zoneStart, bool japanese)
{
    // A negative note stands for no key at all and gives an empty text, unlike a real key without
    // a function, which gets the sentence at the end.
    if (note < 0)
        return {};
    if (note == keys::leftFoot)
        return utf8 (japanese ? "B0: SUB FOOT。MAIN FOOT との差は EDIT 画面の SUB FOOT のスライダーで決める"
                              : "B0: SUB FOOT. Set how it differs from MAIN FOOT with the SUB FOOT sliders on the EDIT page");
    if (note == keys::mainFoot)
        return utf8 (japanese ? "C1: MAIN FOOT。上ほど弱く、下ほど強く" : "C1: MAIN FOOT. Softer near the top, harder near the bottom");
    // Asked before the phrase zone, so a note that is in both is described as tuned. Only the
    // sentence after the note's name is translated.
    if (keys::isTuned (note))
        return "TUNED " + noteLetter (note)
               + utf8 (japanese ? ": このキーの 2 オクターブ下のピッチでキックを鳴らします。ベースラインを弾けます"
                                : ": plays the kick two octaves below this key. Play a bass line with it");
    // The zone is the twelve notes from zoneStart, with its end left out. For a zone starting at
    // 60, note 60 is index 0, note 71 is index 11, and note 72 is already outside.
    if (note >= zoneStart && note < zoneStart + 12)
    {
        // The index counts from 0 for the lookup, while the text counts from 1 with two digits:
        // index 0 reads "PHRASE 01" and index 11 "PHRASE 12".
        const int index = note - zoneStart;
        const auto* spec = findPhraseSpec (index);
        // A missing spec leaves the name blank but keeps the number and the instructions, so the
        // null pointer is never read.
        return "PHRASE " + juce::String (index + 1).paddedLeft ('0', 2) + "  " + juce::String (spec != nullptr ? spec->name : "")
               + utf8 (japanese ? "。押している間パターンが回る。ドラッグで書き出し" : ". Plays while held. Drag to export");
    }
    // Reached by any note that no test above claimed. As zoneStart comes from the caller, the same
    // note can be a phrase key with one setting and end up here with another.
    return utf8 (japanese ? "このキーは鳴らない" : "This key does not sound");
}

juce::String forKey (int note, int zoneStart)
{
    // Only the language is added here; the order of the tests and the wording live in the other
    // overload, so both give the same answer for a key.
    return forKey (note, zoneStart, language::isJapanese());
}

juce::String idleText()
{
    return language::pick ("Hover over a control for its description", "コントロールにマウスを乗せると説明が出ます");
}

juce::String unreadSampleNotice (SampleRefusal reason)
{
    // The lambda is called on the spot, so the reason can be a constant although a switch chooses
    // it.
    const auto why = [reason]() -> juce::String
    {
        // There is no default label, so a compiler that checks switches over enums can warn when a
        // new reason is not handled. Until it is, such a value takes the general text after the
        // switch.
        switch (reason)
        {
            case SampleRefusal::tooLarge:
                return language::pick ("it is too large", "大きすぎます");
            case SampleRefusal::badText:
                return language::pick ("its data is not Base64 text", "データが Base64 ではありません");
            case SampleRefusal::outOfRange:
                return language::pick ("its levels are far beyond full scale", "レベルが大きすぎます");
            // none shares the general reason with unreadable, so the brackets in the notice are
            // filled whatever value comes in.
            case SampleRefusal::none:
            case SampleRefusal::unreadable:
                break;
        }
        return language::pick ("it is not audio this version reads", "このバージョンでは読めない音声です");
    }();
    // The reason is put in after the sentence has been chosen, so each language can place it where
    // its grammar wants it. In English, tooLarge gives "could not be read (it is too large)". Both
    // translations must keep the %WHY% mark, or the reason is dropped without a sign.
    return language::pick ("SAMPLE: the project's sample could not be read (%WHY%); it is kept and saved with the project",
                           "SAMPLE: プロジェクトのサンプルを読めませんでした（%WHY%）。サンプルは保持され、プロジェクトに保存されます")
        .replace ("%WHY%", why);
}

// The flag names the mode being switched to, not the current one: true reads "switches to LIVE",
// false "switches to STUDIO". The mode names are the same in both languages, so a single
// replacement serves either sentence, provided each keeps its %MODE% mark.
juce::String timingNotice (bool switchingToLive)
{
    return language::pick ("TIMING: switches to %MODE% once playback stops and the sound ends",
                           "TIMING: 再生を止めて音が鳴り終わると %MODE% に切り替わります")
        .replace ("%MODE%", switchingToLive ? "LIVE" : "STUDIO");
}
} // namespace td::ui::hints

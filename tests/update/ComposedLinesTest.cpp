// The lines and boxes that the update sequences and the search put together from messages, in
// every language: run for real against the simulated handheld on the virtual clock, once asking
// before every step and once failing at every step, so that each sentence a user can meet is read.

#include "common/BoxView.h"
#include "common/FakePlatform.h"
#include "common/SimDeviceLink.h"
#include "common/VirtualClock.h"
#include "handheld/Kavelo.h"
#include "handheld/Search.h"
#include "net/Helpers.h"
#include "update/Sequences.h"
#include "update/StepRunner.h"
#include "update/Versions.h"

#include <gmock/gmock.h>

namespace kavelo::test {
namespace {

// Keeps only what the tests read back: log lines and reported errors in one list in arrival order,
// and each announced step with the bench's frame count at that moment; StepMode gives the same
// fixed flag for every row.
class TStepView : public TBoxView {
public:
  explicit TStepView(const TSimDeviceBench& bench, bool stepMode)
      : fBench(bench), fStepMode(stepMode) {}
  TKavelo& Kavelo() override { return fKavelo; }
  TControlBlock& ControlBlock() override { return fBlock; }
  void SetStatusText(const QString&) override {}
  void AppendLog(const QString& line) override { Log << line; }
  void SetSequenceButtonsEnabled(bool) override {}
  bool StepMode(TFirmwareRow) override { return fStepMode; }
  void ShowControlBlockField(int, uint32_t) override {}
  void UpdateControlStates(bool) override {}
  void ReportError(const QString& text) override { Log << text; }
  void StepAnnounced(const QString& step) override {
    // FramesSent is read before the step sends anything, so a later run whose handheld is set to
    // vanish after that many frames fails at exactly this step.
    Announced.push_back({step, fBench.FramesSent});
  }

  struct TAnnounced {
    QString Step;
    uint64_t FramesBefore; // frames the handheld had received when the step was announced
  };
  QStringList Log;
  std::vector<TAnnounced> Announced;

private:
  const TSimDeviceBench& fBench;
  bool fStepMode;
  TKavelo fKavelo;
  TControlBlock fBlock{};
};

struct TSequence {
  const char* Name;
  void (*Run)(IUpdateView&);
  // Only the very first question of such a sequence may begin with a blank; every other line must
  // not.
  bool StartsWithoutAStep; // its first question has no previous step and so begins with a blank
  // Added to one question box per step to give the number of boxes a step-mode run shows.
  size_t ClosingBoxes;     // the instruction after its last step
};

// The persistent-data update is the one that starts without a step and shows no closing box.
constexpr TSequence kSequences[] = {{"UpdateKavelo", &RunHandheldUpdate, false, 1},
                                    {"UpdateRadioModule", &RunRadioModuleUpdate, false, 1},
                                    {"UpdatePfd", &RunPersistentDataUpdate, true, 0}};

// Expected texts of one language, compared character for character with what the code composes,
// "\r\n" line breaks included.
struct TLanguage {
  const char* Name;
  int Base;
  const char* SearchResult;     // the box after a search that found 192.168.0.23
  const char* WritingFailed;    // the log line when the firmware write gets no answer
  const char* ErasingFailedBox; // the box when the flash erase gets no answer
  const char* ReadingQuestion;  // the question after the control block was read
};

void PrintTo(const TLanguage& l, std::ostream* os) {
  *os << l.Name;
}

// What a composed line may not hold in any language: blanks where a text ended or began with
// one it should not have, or punctuation set off by an ordinary blank.
::testing::AssertionResult ReadsAsOneLine(const QString& line, bool mayBeginWithABlank) {
  const auto fail = [&](const char* why) {
    return ::testing::AssertionFailure() << why << ": \"" << line.toStdString() << "\"";
  };
  if (line.isEmpty()) return fail("empty");
  // Only the ASCII blank counts, so the French reading question's no-break space before its colon
  // passes, while " :" would fail.
  if (line.contains(QStringLiteral("  "))) return fail("doubled blank");
  if (line.startsWith(u' ') && !mayBeginWithABlank) return fail("begins with a blank");
  if (line.endsWith(u' ')) return fail("ends with a blank");
  // Each mark is checked with a plain blank in front of it; a blank after a mark is allowed.
  for (const char* p : {" .", " ,", " :", " ?", " !", " ;"})
    if (line.contains(QLatin1String(p))) return fail("blank before a punctuation mark");
  return ::testing::AssertionSuccess();
}

class ComposedLines : public ::testing::TestWithParam<TLanguage> {
protected:
  // ARP lookups on the fake platform start empty, and all texts come from this language's
  // resources; the destructor sets the base back to 2000, the English set, for whatever runs next.
  ComposedLines() {
    fPlatform->Arp = std::vector<TArpRow>{};
    SetLanguageBase(GetParam().Base);
  }
  ~ComposedLines() override { SetLanguageBase(2000); }

  // A resource of this language by number; in Spanish, 195 becomes 4195.
  QString Text(int number) const { return ResourceText(GetParam().Base + number); }

  // One run on a fresh handheld; a handheld that answers no frame at all is switched off.
  struct TRun {
    QStringList Log;
    std::vector<TStepView::TAnnounced> Announced;
    // Only this run's boxes, cut from the clock's list, which also keeps those of earlier runs in
    // the same test.
    std::vector<TVirtualClock::TBox> Boxes;
  };
  // An empty answeredFrames leaves the handheld answering: by std::optional's rules an empty value
  // compares neither equal to 0 nor greater than 0, so neither branch runs; 0 switches it off, and
  // any other count makes it vanish after that many frames.
  TRun Run(const TSequence& sequence, bool stepMode, std::optional<uint64_t> answeredFrames = {}) {
    auto bench = MakeSimDeviceBench(&*fClock);
    bench->Device.PresetInstalledVersions(0x100, 0x100, 0x100);
    if (answeredFrames == 0u) bench->Device.PowerOff();
    if (answeredFrames > 0u) {
      kavelosim::FaultRules rules;
      rules.vanishAfterFrames = static_cast<uint32_t>(*answeredFrames);
      bench->Device.SetFaults(rules);
    }
    TStepView view(*bench, stepMode);
    view.Kavelo().SetLinkFactory(bench->Factory());
    EXPECT_TRUE(view.Kavelo().Connect("192.168.0.9", 21105));
    // Counted before the sequence starts, so the slice returned below excludes boxes from earlier
    // runs on the shared clock.
    const size_t before = fClock->Boxes().size();
    sequence.Run(view);
    view.Kavelo().Disconnect();
    return {view.Log,
            view.Announced,
            {fClock->Boxes().begin() + static_cast<ptrdiff_t>(before), fClock->Boxes().end()}};
  }

  // Declared before fPlatformScope, which is built from it; members are initialised in declaration
  // order.
  std::shared_ptr<TFakePlatform> fPlatform = std::make_shared<TFakePlatform>();
  TScopedPlatform fPlatformScope{fPlatform};
  TScopedVirtualClock fClock;
};

// The composed search text for a fixed address is shown straight on the clock, so only its wording
// is tested, not a search.
TEST_P(ComposedLines, TheSearchResultIsOneSentence) {
  fClock->ShowMessageBox(SearchResultText(QStringLiteral("192.168.0.23")), SearchCaption(),
                         MB_ICONINFORMATION_OK);
  ASSERT_EQ(fClock->Boxes().size(), 1u);
  EXPECT_EQ(fClock->Boxes()[0].Text.toStdString(), GetParam().SearchResult);
  EXPECT_TRUE(ReadsAsOneLine(fClock->Boxes()[0].Text, false));
}

// A step-mode run must show the language's reading question; a run without faults then gives the
// frame counts at which the writing and erasing steps were announced, and each count is replayed
// as a fault so the writing failure's last log line and the erasing failure's last box can be
// compared with the table.
TEST_P(ComposedLines, SentencesOfTheKaveloUpdateReadAsMended) {
  const TRun asked = Run(kSequences[0], true);
  const QString question = QString::fromUtf8(GetParam().ReadingQuestion);
  EXPECT_TRUE(std::any_of(asked.Boxes.begin(), asked.Boxes.end(),
                          [&](const TVirtualClock::TBox& b) { return b.Text == question; }))
      << question.toStdString();

  const TRun clean = Run(kSequences[0], false);
  const auto stepFramesOf = [&](const QString& step) -> std::optional<uint64_t> {
    for (const auto& a : clean.Announced)
      if (a.Step == step) return a.FramesBefore;
    return std::nullopt;
  };
  const auto writing = stepFramesOf(StepText(189, 182));
  const auto erasing = stepFramesOf(StepText(187, 184));
  // Both steps must have been announced in the clean run, or there is no frame count to fail at.
  ASSERT_TRUE(writing && erasing);
  EXPECT_EQ(Run(kSequences[0], false, writing).Log.back().toStdString(), GetParam().WritingFailed);
  const TRun erase = Run(kSequences[0], false, erasing);
  ASSERT_FALSE(erase.Boxes.empty());
  EXPECT_EQ(erase.Boxes.back().Text.toStdString(), GetParam().ErasingFailedBox);
}

// Every question, announcement and result line of the three sequences, and the failure line and
// box of every step.
TEST_P(ComposedLines, EveryLineOfEverySequenceReadsAsOneLine) {
  for (const TSequence& sequence : kSequences) {
    SCOPED_TRACE(sequence.Name);
    const TRun asked = Run(sequence, true);
    ASSERT_GE(asked.Announced.size(), 4u);
    // A missing or extra box would break the pairing of box i with announced step i below.
    ASSERT_EQ(asked.Boxes.size(), asked.Announced.size() + sequence.ClosingBoxes)
        << "one question per step, and the closing instruction";
    for (size_t i = 0; i < asked.Announced.size(); ++i) {
      // Each question is a result line and a question line joined by "\r\n"; in English the second
      // reads "Continue with Erasing flash memory?", which is Text(195), a blank, the step and
      // "?".
      const QStringList lines = asked.Boxes[i].Text.split(QStringLiteral("\r\n"));
      ASSERT_EQ(lines.size(), 2) << asked.Boxes[i].Text.toStdString();
      EXPECT_TRUE(ReadsAsOneLine(lines[0], i == 0 && sequence.StartsWithoutAStep));
      EXPECT_TRUE(ReadsAsOneLine(lines[1], false));
      EXPECT_TRUE(lines[0].endsWith(" " + Text(194) + " " + Text(193) + "."))
          << lines[0].toStdString();
      EXPECT_EQ(lines[1].toStdString(),
                (Text(195) + " " + asked.Announced[i].Step + "?").toStdString());
    }
    for (size_t i = asked.Announced.size(); i < asked.Boxes.size(); ++i) // the closing box
      for (const QString& line :
           asked.Boxes[i].Text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        EXPECT_TRUE(ReadsAsOneLine(line, false));
    for (const QString& line : asked.Log)
      EXPECT_TRUE(ReadsAsOneLine(line, false));

    // A second run without step mode gives an undisturbed log and, from its announcements, the
    // frame count at which each step began.
    const TRun clean = Run(sequence, false);
    for (const QString& line : clean.Log)
      EXPECT_TRUE(ReadsAsOneLine(line, false));
    // The last step (restart or switch-off) is not awaited and so cannot fail.
    for (size_t i = 0; i + 1 < clean.Announced.size(); ++i) {
      const auto& step = clean.Announced[i];
      SCOPED_TRACE(step.Step.toStdString());
      // Vanishing at the step's own frame count makes that step fail; in English the log ends with
      // "Writing firmware failed: Nothing received" and the single box reads "Erasing flash memory
      // failed.\r\nAbort.", built from the step and Text(171), Text(201) and Text(172).
      const TRun failed = Run(sequence, false, step.FramesBefore);
      ASSERT_FALSE(failed.Log.isEmpty());
      ASSERT_EQ(failed.Boxes.size(), 1u);
      EXPECT_EQ(failed.Log.back().toStdString(),
                (step.Step + " " + Text(171) + ": " + Text(201)).toStdString());
      EXPECT_EQ(failed.Boxes[0].Text.toStdString(),
                (step.Step + " " + Text(171) + ".\r\n" + Text(172) + ".").toStdString());
      for (const QString& line : failed.Log)
        EXPECT_TRUE(ReadsAsOneLine(line, false));
      for (const QString& line : failed.Boxes[0].Text.split(QStringLiteral("\r\n")))
        EXPECT_TRUE(ReadsAsOneLine(line, false));
    }
  }
}

// French keeps a no-break space before its colon, and Spanish opens its question line with "¿";
// neither counts as a blank in ReadsAsOneLine.
INSTANTIATE_TEST_SUITE_P(
    SevenLanguages, ComposedLines,
    ::testing::Values(
        TLanguage{"Deutsch", 1000, "Kavelo mit IP-Adresse 192.168.0.23 gefunden.",
                  "Schreibe Firmware fehlgeschlagen: Nichts empfangen",
                  "Lösche Flash-Speicher fehlgeschlagen.\r\nAbbruch.",
                  "Lese Kontrollblock returnierte OK.\r\nWeiter mit Lösche Flash-Speicher?"},
        TLanguage{"English", 2000, "Kavelo with IP address 192.168.0.23 found.",
                  "Writing firmware failed: Nothing received",
                  "Erasing flash memory failed.\r\nAbort.",
                  "Reading control block returned OK.\r\nContinue with Erasing flash memory?"},
        TLanguage{"Francais", 3000, "Kavelo trouvé à l'adresse IP 192.168.0.23.",
                  "Écriture du firmware en échec: Aucune donnée reçue",
                  "Effacement de la mémoire flash en échec.\r\nAbandon.",
                  "Lecture du bloc de contrôle – résultat\u00A0: OK.\r\n"
                  "Passer à l'étape Effacement de la mémoire flash?"},
        TLanguage{"Espanol", 4000, "Kavelo encontrado en la dirección IP 192.168.0.23.",
                  "Escritura del firmware sin éxito: No se ha recibido nada",
                  "Borrado de la memoria flash sin éxito.\r\nCancelado.",
                  "Lectura del bloque de control con resultado OK.\r\n"
                  "¿Continuar con el paso Borrado de la memoria flash?"},
        TLanguage{"Italiano", 5000, "Kavelo trovato all'indirizzo IP 192.168.0.23.",
                  "Scrittura del firmware non riuscita: Nessun dato ricevuto",
                  "Cancellazione della memoria flash non riuscita.\r\nOperazione interrotta.",
                  "Lettura del blocco di controllo con esito OK.\r\n"
                  "Proseguire con il passo Cancellazione della memoria flash?"},
        TLanguage{"Cestina", 6000, "Ovladač Kavelo byl nalezen na IP adrese 192.168.0.23.",
                  "Zapisování firmwaru skončilo chybou: Nic nebylo přijato",
                  "Mazání paměti flash skončilo chybou.\r\nPřerušeno.",
                  "Čtení řídicího bloku skončilo s výsledkem OK.\r\n"
                  "Pokračovat dalším krokem: Mazání paměti flash?"},
        TLanguage{"Nederlands", 7000, "Kavelo met IP-adres 192.168.0.23 gevonden.",
                  "Schrijven van de firmware mislukt: Niets ontvangen",
                  "Wissen van het flashgeheugen mislukt.\r\nAfgebroken.",
                  "Lezen van het besturingsblok meldde OK.\r\nDoorgaan met Wissen van het "
                  "flashgeheugen?"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace kavelo::test

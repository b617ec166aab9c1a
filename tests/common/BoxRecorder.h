#pragma once
// Message boxes as a test sees them: each one recorded, each answered from a script (Yes to a
// question and OK to a message when the script is empty).

#include "update/SequenceBoxes.h"

#include <QString>

#include <deque>
#include <initializer_list>
#include <vector>

namespace kavelo::test {

class TBoxRecorder {
public:
  struct TBox {
    QString Text;
    QString Caption;
    uint32_t Flags;
  };

  int ShowMessageBox(const QString& Text, const QString& Caption, uint32_t Flags) {
    fBoxes.push_back({Text, Caption, Flags});
    if (fAnswers.empty()) return (Flags & 0x0F) == 0x04 ? IDYES : IDOK;
    const int answer = fAnswers.front();
    fAnswers.pop_front();
    return answer;
  }
  // As a TShowBox for the window's box helpers.
  TShowBox Shower() {
    return [this](const QString& t, const QString& c, uint32_t f) { return ShowMessageBox(t, c, f); };
  }
  void AnswerNextBoxes(std::initializer_list<int> answers) {
    fAnswers.insert(fAnswers.end(), answers.begin(), answers.end());
  }
  const std::vector<TBox>& Boxes() const { return fBoxes; }
  void ClearBoxes() { fBoxes.clear(); }

private:
  std::deque<int> fAnswers;
  std::vector<TBox> fBoxes;
};

} // namespace kavelo::test

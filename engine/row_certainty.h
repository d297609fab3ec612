// Which rows of the flash plan the device's answers prove written, and which must be read back
// before the finish. The replies name no request, so an answer that comes late, goes missing or
// comes from elsewhere can be taken for another request's; from then on every answer may be one
// request off until a quiet period shows the stream settled. Pure bookkeeping: the worker tells
// it what it saw.
#pragma once

#include <vector>

namespace ferd {

class CRowCertainty {
public:
    explicit CRowCertainty(int rows);

    // The row whose requests go out from now on (1..rows; 0 before the plan). A row entered while
    // the stream is out of step is doubtful from the start.
    void EnterRow(int row);
    [[nodiscard]] int Row() const { return m_nRow; }

    // A wait ran out: its answer may still come and be taken for a later request.
    void TimedOut();
    // A request went out again after an error answer.
    void Resent();
    // Fewer answers than requests at a point where every request should have its answer.
    void Missing();
    // More answers than requests, or a stranger's connection: an extra answer may have been taken
    // for a request anywhere since the stream last settled.
    void Extra();

    // A quiet period ended with every answer in: what follows the current row starts in step.
    void Settled();
    // A quiet period ended with answers still missing, taken as lost. Should one come after all,
    // it shifts what follows without a sign, so any later trouble doubts everything from here.
    void Forgiven();

    [[nodiscard]] bool InStep() const { return m_bInStep; }
    // True once anything was out of the ordinary in this update.
    [[nodiscard]] bool EverDisturbed() const { return m_bDisturbed; }
    // Read back every row, whatever happened.
    void DoubtAll();
    [[nodiscard]] bool IsDoubtful(int row) const;
    // Read back and found right.
    void SetCertain(int row);

private:
    void Doubt(int from, int to);
    void Disturb();

    std::vector<bool> m_Doubtful;  // by row, 1-based
    int m_nRow = 0;
    int m_nSettledFrom = 1;  // the first row that an unseen shift could have reached
    bool m_bInStep = true;
    bool m_bSuspect = false;  // an answer taken as lost may still come
    bool m_bDisturbed = false;
};

}  // namespace ferd

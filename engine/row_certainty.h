// Which rows of the flash plan the device's answers prove written, and which must be read back
// before the finish. The replies name no request, so an answer that comes late, goes missing or
// comes from elsewhere can be taken for another request's; a fence (a read whose reply is unlike
// any other) shows where the stream is in step again. Pure bookkeeping: the worker tells it what
// it saw.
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

    // Something was out of the ordinary (a wait ran out, an error answer, a count off): answers
    // may be one request off until a fence or a quiet period shows the stream in step.
    void OutOfStep();
    // An answer may have been taken for a request anywhere since the stream last settled, and no
    // fence could tell which: every row since then is doubtful.
    void Extra();
    // This row must be read back before the finish.
    void Doubt(int row);

    // A fence or a quiet period at the end of the current row: what follows starts in step.
    void Settled();
    // A fence inside the current row: in step again, but the row may still be disturbed later.
    void SettledInRow();
    // A quiet period ended with answers still missing, taken as lost. Should one come after all,
    // it shifts what follows, which the next fence's count shows.
    void Forgiven();

    [[nodiscard]] bool InStep() const { return m_bInStep; }
    // Read back every row, whatever happened.
    void DoubtAll();
    [[nodiscard]] bool IsDoubtful(int row) const;
    // Read back and found right.
    void SetCertain(int row);

private:
    void Doubt(int from, int to);

    std::vector<bool> m_Doubtful;  // by row, 1-based
    int m_nRow = 0;
    int m_nSettledFrom = 1;  // the first row that an unseen shift could have reached
    bool m_bInStep = true;
};

}  // namespace ferd

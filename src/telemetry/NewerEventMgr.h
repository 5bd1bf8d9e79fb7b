#pragma once
// Funnel events: the stages a new player passes on the way into the game. The
// launcher sends the first three (100 settings read, 101 update check starts, 102
// hand-over). Until the collection endpoint is wired in, events are written to the
// log only, so a run shows which stages it passed. Main thread; static only.

namespace moon {

class NewerEventMgr {
public:
    static void Init();
    static void Send(int eventId);
};

}  // namespace moon

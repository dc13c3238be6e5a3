#pragma once

#include "KestruneLaser/Store/StudioStore.hpp"

namespace kestrune {

// For as long as it lives, the store's work holds the main thread: announces its start on
// construction and its end on destruction, also when the work throws. Main thread only.
class MainThreadWork {
public:
    explicit MainThreadWork(StudioStore& store) : store_(store) { emit store_.mainThreadWork(true); }
    ~MainThreadWork() { emit store_.mainThreadWork(false); }
    MainThreadWork(const MainThreadWork&) = delete;
    MainThreadWork& operator=(const MainThreadWork&) = delete;

private:
    StudioStore& store_;
};

} // namespace kestrune

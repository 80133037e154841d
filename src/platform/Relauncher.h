#pragma once
// Starting the program again: a relaunch quits this instance and starts a new one of the same
// executable. The program's own relauncher starts the process; tests count the starts instead.
namespace vl {

class Relauncher {
public:
    virtual ~Relauncher() = default;
    // True when the new instance was started.
    virtual bool startNewInstance() = 0;
};

class ProcessRelauncher final : public Relauncher {
public:
    bool startNewInstance() override;
};

} // namespace vl

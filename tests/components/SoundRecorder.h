#pragma once
// Installs a recording sound output for one test, with sounds switched on in the user defaults.
#include "platform/SoundOutput.h"
#include "utilities/SoundEffects.h"

#include <QSettings>

#include <memory>

namespace vltest {

class SoundRecorder {
public:
    SoundRecorder() : out(std::make_shared<vl::RecordingSoundOutput>()) {
        QSettings().remove(vl::SoundEffects::kEnabledKey);
        vl::SoundEffects::setOutput(out);
    }
    ~SoundRecorder() {
        vl::SoundEffects::setOutput(nullptr);
        QSettings().remove(vl::SoundEffects::kEnabledKey);
    }
    QStringList played() const { return out->played(); }
    void clear() { out->clear(); }

    std::shared_ptr<vl::RecordingSoundOutput> out;
};

} // namespace vltest

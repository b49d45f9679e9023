#pragma once

#include <cstdint>
#include <memory>

#include "processor/QZVAbstractDSP.h"
#include "processor/QZVPublicDSP.h"

// The production engine as the host frame builds it: QZVPublicDSP calls the factory for the
// ordinary instance (oversampling 0) and for the high-quality one (oversampling non-zero). The
// plug-in names its engine in one place, plugin/WYNEngineFactory.cpp, which hands this
// factory to the processor.

// Builds the dual-delay engine for a host configuration; a non-zero oversampling asks for high
// quality. Throws what the engine's constructor throws.
std::shared_ptr<QZVAbstractDSP> makeProductEngine(const QZVAbstractDSP::HostConfig& hostConfig,
                                                  uint32_t oversampling);

// makeProductEngine as the host frame's factory.
QZVPublicDSP::EngineFactory makeProductEngineFactory();

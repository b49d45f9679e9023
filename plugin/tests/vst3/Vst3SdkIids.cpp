// The VST3 SDK's interface ids and FUnknown helpers, for the test that talks to the built
// VST3 plug-in's controller as a host does. Steinberg's code, compiled as it comes.
#include <pluginterfaces/base/coreiids.cpp>
#include <pluginterfaces/base/funknown.cpp>
#include <public.sdk/source/vst/vstinitiids.cpp>

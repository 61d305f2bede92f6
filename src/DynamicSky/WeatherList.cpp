/*
 * Reads weather states from a sky text file: a count, then fifteen values per state in a fixed
 * order. Each state is checked for read faults, a positive transition time, a positive base
 * duration and a spread within 0..1 before it is appended. The first fault is reported and ends
 * the read; states appended before it stay in m_states.
 */
#include "DynamicSky/WeatherList.h"

#include "DynamicSky/SkyTextFile.h"
#include "engine/PLog.h"

bool WeatherList::Load(const std::string& name) {
  SkyTextFile file;
  if (!file.Load(name)) {
    CPLog::Instance().Write(0, "Weather list \"%s\" cannot be read\n", name.c_str());
    return false;
  }
  return Read(file);
}

bool WeatherList::Read(SkyTextFile& file) {
  int count = 0;
  if (!file.TakeCount(kLinesPerState, kMaxStates, &count)) {
    return ReportMalformed(file.GetName(), "weather state count");
  }
  for (int i = 0; i < count; ++i) {
    WeatherState s;
    s.transitionTime = file.Number();
    s.baseDuration = file.Number();
    s.spread = file.Number();
    s.cloudLayer = file.Name();
    s.carriedInt1 = file.Integer();
    s.carriedInt2 = file.Integer();
    s.carriedFloat1 = file.Number();
    s.carriedFloat2 = file.Number();
    s.carriedInt3 = file.Integer();
    s.carriedFloat3 = file.Number();
    s.carriedInt4 = file.Integer();
    s.carriedInt5 = file.Integer();
    // A non-zero overcast turns on the grey blend in Skyscape. The probability is compared there
    // against draws of 0.00 to 0.99.
    s.overcast = file.Integer();
    s.probability = file.Number();
    s.carriedInt6 = file.Integer();
    if (file.Failed()) {
      return file.ReportFault();
    }
    // The overcast blend divides by the transition time; a state must last.
    if (!(s.transitionTime > 0)) {
      return ReportMalformed(file.GetName(), "a state's transition time is not above 0");
    }
    if (!(s.baseDuration > 0)) {
      return ReportMalformed(file.GetName(), "a state's base duration is not above 0");
    }
    if (!(s.spread >= 0 && s.spread <= 1)) {
      return ReportMalformed(file.GetName(), "a state's spread is not within 0 and 1");
    }
    m_states.push_back(s);
  }
  return true;
}

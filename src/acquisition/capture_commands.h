#pragma once
struct Analyzer;
void ImmediateCapture(Analyzer& a);  // " START"
void TriggeredCapture(Analyzer& a);  // " TRIGG": wait for an edge on bits 4..7, then capture

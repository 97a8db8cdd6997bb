/*
 * Declares the trace drawing; a forward declaration of Analyzer suffices for the reference.
 */
#pragma once
struct Analyzer;
void RenderTraces(Analyzer& a);

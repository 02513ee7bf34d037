// Shader support: the warning box, the report of every failure, the shader
// extensions' entry points and the build of the one program object.
#pragma once

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

#include "gl/gl.h"
#include "platform/platform.h"

#include <string>
#include <utility>
#include <vector>

struct ShaderProgram;

// Shows a modal warning box captioned `errtype` with the text `errmsg` and
// returns once the user has dismissed it: the platform's box. Tests point it
// at a recorder, since a real box blocks until someone dismisses it.
extern void (*printError)(const char* errtype, const char* errmsg);

struct FailureReport;  // below

// How the shader support reports a failure. Every failure is written to
// standard error, a driver's log line by line in the compiler's
// FILE:LINE:COLUMN form. At start-up each also shows in its box through
// printError, in the order the steps meet them. A rebuild of the running pair
// shows no box, and neither does any build while failuresToStandardError is
// set (modes meant for scripts); a rebuild's failures are drawn over the
// picture (drawFailurePanel) until the next rebuild.
//
// reportFailure: a fixed message, about `filename` where it names a file
// (null otherwise); one line "FILE: CAPTION: TEXT", or "CAPTION: TEXT".
// reportLog: a driver's info log, the compile log of the stage read from
// `filename`, or the link's with a null `filename`, whose lines are written
// "CAPTION: LINE".
// reportWarning: what does not stop a rebuild (a uniform the linked program
// lacks): one line "noisesphere: warning: CAPTION: TEXT" (or "FILE:
// warning: ..."), and on the panel a caption in the warning colour.
void reportFailure(FailureReport* report, const char* errtype, const char* errmsg, const char* filename);
void reportLog(FailureReport* report, const char* errtype, const char* log, const char* filename);
void reportWarning(FailureReport* report, const char* errtype, const char* errmsg, const char* filename);
// reportRelayed: a failure another process reported (a rebuild's check), its
// `lines` written to standard error as that process wrote them.
void reportRelayed(FailureReport* report, const char* errtype, const char* errmsg,
                   const std::vector<std::string>& lines);

// One line of a driver's info log as compilers write it, naming `filename`:
// Mesa's "0:233(13): error: ..." becomes "FILE:233:13: error: ...", NVIDIA's
// "0(233) : error C0000: ..." "FILE:233: error: C0000: ...", and "ERROR:
// 0:233: ..." (AMD's and Intel's Windows drivers) "FILE:233: error: ...". A
// line of no known form is prefixed with "FILE: ".
std::string compilerStyleLine(const std::string& line, const char* filename);

// The lines of a driver's info log as they are reported: those of
// textLines, each once (the first time it comes), without the lines of
// punctuation alone and the stray punctuation that begins a line before its
// words.
std::vector<std::string> driverLogLines(const char* log);

// Around one rebuild: its failures are reported without boxes and kept for
// the panel. One that gives a usable program says so on standard error, with
// the files as opened and the `milliseconds` it took ("noisesphere: rebuilt
// Tessaglowtest5.vert, Tessaglowtest5.frag in 41 ms"); its warnings stay on
// the panel.
void beginRebuildReport(FailureReport* report);
void endRebuildReport(FailureReport* report, const ShaderProgram& program, bool succeeded,
                      double milliseconds);

// One failure of the last rebuild: its caption ("Fragment shader compile
// error"), whether it is a warning, and the lines standard error has for it.
struct ReportedFailure {
    std::string caption;
    bool warning;
    std::vector<std::string> lines;
};

// The report of failures, made by main and handed to whatever may fail: where
// they go, how many there were, and those of the last rebuild, kept for the
// panel (empty while the last build had none).
struct FailureReport {
    bool failuresToStandardError = false;  // no box: a mode meant for scripts
    int failuresReported = 0;              // every failure so far, however reported
    int warningsReported = 0;              // and every warning, which fails nothing
    bool rebuilding = false;               // between beginRebuildReport and endRebuildReport
    std::vector<ReportedFailure> rebuildFailures;
};

// Asks the context for the two shader extensions and fills the table. When an
// extension is missing the table stays empty; when a function is missing it
// stays null. Either is reported in one box.
void loadExtensions(const GlContext& gl, FailureReport* report);

// The shader program, made by main and handed to whatever builds it or draws
// with it: the pair's files, the program object built from them and its
// uniforms, whose location_* are -1 for a uniform that was not found.
//
// programObj is non-zero only when shaderObjectsLoaded(): the program is not
// built without the whole table. So programObj == 0 is the one test the frame
// loop needs: then it draws with the fixed-function pipeline and calls no
// glfn:: entry point; otherwise glUseProgramObjectARB, glUniform1fARB and
// glUniform1iARB are all loaded. A program that failed to link keeps its
// non-zero name: binding it is refused by GL, which stays on the
// fixed-function pipeline, and its locations are -1.
//
// The files, "Tessaglowtest5.vert" and "Tessaglowtest5.frag", are by bare
// name in the working directory, or in the folder set before the first build,
// or either as named on the command line (--vertex, --fragment). Every report
// names a file by this path, as it was opened.
struct ShaderProgram {
    std::string vertexShaderFile = "Tessaglowtest5.vert";
    std::string fragmentShaderFile = "Tessaglowtest5.frag";
    GLhandleARB programObj = 0;
    GLint location_gradTexture = -1;
    GLint location_time = -1;
    GLhandleARB vertexShader = 0, fragmentShader = 0;  // the program's two stages
    bool isNew = false;                                // made by a build, not yet drawn with
};
void setShaderFolder(ShaderProgram* program, const std::string& folder);

// With no folder asked for: where neither file of the pair is in the working
// directory and both are in `installedFolder` (the program's own installed
// pair), that folder is used, and said on standard error in one line
// ("noisesphere: no shader pair here; using /usr/share/noisesphere"). True
// when it is used; otherwise the working directory stays.
bool useInstalledPairWhenNoneHere(ShaderProgram* program, const std::string& installedFolder);

unsigned char* readShaderFile(FailureReport* report, const char* filename);
void createShaders(ShaderProgram* program, FailureReport* report);

// True once for each program a build has put in programObj (at start-up or
// by a rebuild), at the first frame that draws with it: the scene pass then
// hands it the time the one before stood at.
bool takeNewProgram(ShaderProgram* program);

// Live editing: builds the pair again from its files, with the steps of
// createShaders, its failures reported without a box, one for each mistake: a
// stage that does not compile (or cannot be read) is reported alone, without
// the link and uniforms that fail because of it. A new program that links
// takes the place of the one in use, whose objects are deleted; a uniform it
// lacks is reported as a warning and never fed (its location -1), as at
// start-up. Any other result reports its failures, its objects are deleted,
// and the program in use stays; with none in use the sphere goes on without
// shaders. A program kept from a start-up whose link failed counts as none: a
// good rebuild deletes and replaces it, a failed one leaves it as it was
// (still drawing without shaders).
void rebuildShaders(ShaderProgram* program, FailureReport* report);

// A rebuild in its steps, for one made on another context that shares this
// one's objects (the live edit's build off the drawing thread).
// buildShadersApart builds the pair named by `built`'s files into `built`,
// reporting as rebuildShaders does between beginRebuildReport and
// endRebuildReport: true when it linked. takeBuiltShaders puts such a
// program in the place of `program`'s, whose objects are deleted;
// deleteBuiltShaders deletes one that is not taken.
bool buildShadersApart(ShaderProgram* built, FailureReport* report);
void takeBuiltShaders(ShaderProgram* program, const ShaderProgram& built);
void deleteBuiltShaders(const ShaderProgram& built);

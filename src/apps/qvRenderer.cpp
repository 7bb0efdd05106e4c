// Renders a scene file into a movie: qvRenderer [-t <startTime>]
// [-l <length>] [-s <speed>] [-o <output>] [-b] file.iv (-h for more)
#include "qvRendererMain.h"

int main(int argc, char **argv)
{
    return qvRendererProgram::run(argc, argv, true);
}

/*
 * Loads the parent node's series from the file named in filename the first time an action reaches
 * this node while data still holds its default. It tries a MATLAB matrix file first and a grid
 * file second. The MATLAB path stores the first matrix as data, one column per step, reads
 * Interval and SampleFreq variables, and turns rows into dim2 positions through dim2Scaling. The
 * grid path makes each spectrum a step, with levels as values and converted scale values as
 * positions. readFile silences notification while either reader writes and touches node once at
 * the end. A failed name is kept in failedFile so it is not read again while it matches.
 */
#include <nodes/qvData2RNFloatFile.h>

#include <elements/qvData2Element.h>
#include <mat/mat.h>
#include <misc/d3d_gridcompl.h>
#include <qvDebug.h>

#include <Inventor/SoInput.h>
#include <Inventor/actions/SoAction.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <vector>

SO_NODE_SOURCE(qvData2RNFloatFile);

void qvData2RNFloatFile::initClass()
{
    if (!getClassTypeId().isBad())
        return;
    SO_NODE_INIT_CLASS(qvData2RNFloatFile, qvData2RNFloat, "qvData2RNFloat");
}

qvData2RNFloatFile::qvData2RNFloatFile() : fileRead(FALSE)
{
    SO_NODE_CONSTRUCTOR(qvData2RNFloatFile);
    SO_NODE_ADD_FIELD(filename, (""));
    SO_NODE_ADD_FIELD(dataScaling, (NO_SCALING));
    SO_NODE_ADD_FIELD(dim2Scaling, (NO_SCALING));
    SO_NODE_DEFINE_ENUM_VALUE(Scaling, UNKNOWN);
    SO_NODE_DEFINE_ENUM_VALUE(Scaling, NO_SCALING);
    SO_NODE_DEFINE_ENUM_VALUE(Scaling, LOG);
    SO_NODE_DEFINE_ENUM_VALUE(Scaling, DB);
    SO_NODE_DEFINE_ENUM_VALUE(Scaling, PITCH);
    SO_NODE_DEFINE_ENUM_VALUE(Scaling, BARK);
    SO_NODE_DEFINE_ENUM_VALUE(Scaling, ERB);
    // The library's enum-type macro passes a literal as char *; the same
    // two calls by hand.
    static char typeName[] = "Scaling";
    int num = 0;
    int *values = nullptr;
    SbName *names = nullptr;
    // Both scaling fields share one enum table, filled from the values the define lines above
    // registered under the name Scaling.
    fieldData->getEnumData(typeName, num, values, names);
    dataScaling.setEnums(num, values, names);
    dim2Scaling.setEnums(num, values, names);
}

qvData2RNFloatFile::~qvData2RNFloatFile() {}

SoType qvData2RNFloatFile::getRealClassTypeId() const
{
    // Reports the parent type, so code asking for the real type treats this node as a plain
    // qvData2RNFloat.
    return qvData2RNFloat::getClassTypeId();
}

void qvData2RNFloatFile::doAction(SoAction *action)
{
    if (isIgnoredAny())
        return;
    // The element is set before any loading, so the node is registered even when no file is read.
    qvData2Element::set(action->getState(), this, qvData2RNFloatFile::getClassTypeId());
    // Values given in the scene win over the file.
    if (!data.isDefault() || filename.isIgnored())
        return;
    // No read happens for an empty name, after a read has succeeded, or while failedFile still
    // matches the name of the last failed read.
    if (filename.getValue().getLength() == 0 || fileRead ||
        failedFile.isUnchanged(filename.getValue(), true))
        return;
    // A success clears the remembered failure, and a failure records the name so later actions do
    // not retry it.
    if (readFile(filename.getValue())) {
        fileRead = TRUE;
        failedFile.forget();
    } else {
        QV_WARNING("doAction() error file read,  filename: " << filename.getValue().getString());
        failedFile.remember(filename.getValue(), true);
    }
}

void qvData2RNFloatFile::GLRender(SoGLRenderAction *action) { doAction((SoAction *)action); }
void qvData2RNFloatFile::getBoundingBox(SoGetBoundingBoxAction *action) { doAction((SoAction *)action); }
void qvData2RNFloatFile::callback(SoCallbackAction *action) { doAction((SoAction *)action); }
void qvData2RNFloatFile::pick(SoPickAction *action) { doAction((SoAction *)action); }

void qvData2RNFloatFile::resetValues()
{
    data.setValue(0.0f);
    data.setDefault(TRUE);
    dim2.setValue(0.0f);
    dim2.setDefault(TRUE);
}

SbBool qvData2RNFloatFile::readFile(const SbString name)
{
    // Notification is off on these five fields so that the many set calls below raise no change
    // each. The old states are restored afterwards.
    SoField *const quiet[] = {&node, &startTime, &interval, &data, &dim2};
    SbBool notifying[5];
    for (int i = 0; i < 5; ++i)
        notifying[i] = quiet[i]->enableNotify(FALSE);

    SbBool ok = FALSE;
    SbString path;
    SoInput in;
    // SoInput serves only to find the file: openFile searches its directory list, and
    // getCurFileName gives the name it actually opened.
    if (!in.openFile(name.getString())) {
        QV_WARNING("readFile() ERROR: cannot open file" << name.getString());
    } else {
        const char *found = in.getCurFileName();
        if (found != nullptr)
            path = found;
        in.closeFile();
    }
    if (path.getLength() == 0)
        QV_WARNING("readFile() ERROR: cannot find file" << name.getString());

    struct stat st;
    if (path.getLength() == 0 || stat(path.getString(), &st) != 0) {
        QV_WARNING("readFile(): Cant't stat file:" << name.getString());
    } else if (_readFileMatlab(path)) {
        ok = TRUE;
        // Loaded values are not written back with the scene.
        data.setDefault(TRUE);
        dim2.setDefault(TRUE);
    } else if (_readFileGrid(path)) {
        ok = TRUE;
    } else {
        QV_WARNING("readFile() ERROR: no fileformat fits file: " << path.getString());
        // Nothing half-read stays behind: the node remains file-backed.
        resetValues();
    }

    for (int i = 0; i < 5; ++i)
        quiet[i]->enableNotify(notifying[i]);
    // A single touch on node reports the whole load once notification is back on.
    node.touch();
    return ok;
}

float qvData2RNFloatFile::__dB__(float x)
{
    // For example, x = 0 gives log10(0), which is minus infinity; _readFileGrid replaces it with
    // -10.
    const float square = x * x;
    const float level = log10f((float)((double)square / 1.801));
    return (float)(10.0 * (double)level);
}

float qvData2RNFloatFile::__frequency_log__(float f)
{
    // For example, f = 10 gives 20 * log10(100) = 40, and f = 0 gives minus infinity, which the
    // grid check refuses.
    if (f < 0.0f)
        return -1.0f;
    return 20.0f * log10f(f * f);
}

SbBool qvData2RNFloatFile::_readFileGrid(const SbString path)
{
    std::ifstream in(path.getString(), std::ios::binary);
    if (!in)
        return FALSE;
    D3D_GridCompl grid;
    // readChecked reports why a grid is refused. X is the number of spectra (the time steps) and Y
    // is the number of values per spectrum.
    const D3D_GridCompl::FileCheck check = grid.readChecked(in);
    const unsigned long X = check.sizex, Y = check.sizey;
    switch (check.verdict) {
    case D3D_GridCompl::FileCheck::ACCEPTED:
        break;
    case D3D_GridCompl::FileCheck::NO_HEADER:
        QV_WARNING("_readFileGrid() file too short for a grid: " << path.getString());
        return FALSE;
    case D3D_GridCompl::FileCheck::ZERO_SIZE:
        QV_WARNING("_readFileGrid() numSpecs: " << X << " numPerSpec" << Y);
        return FALSE;
    case D3D_GridCompl::FileCheck::CUT_SHORT:
        QV_WARNING("_readFileGrid() file holds " << check.held << " bytes, numSpecs: " << X
                   << " numPerSpec: " << Y << " need " << check.needed);
        return FALSE;
    case D3D_GridCompl::FileCheck::NO_MEMORY:
        QV_WARNING("_readFileGrid() no memory for numSpecs: " << X << " numPerSpec: " << Y);
        return FALSE;
    }
    // Fields hold an int count, so X * Y must fit. For example, 50000 spectra of 50000 values
    // exceed INT_MAX and are refused.
    if ((unsigned long long)X * Y > (unsigned long long)INT_MAX) {
        QV_WARNING("_readFileGrid() numSpecs: " << X << " numPerSpec: " << Y
                   << " are more values than a node holds");
        return FALSE;
    }
    // The interval needs two spectra.
    if (X < 2) {
        QV_WARNING("_readFileGrid() numSpecs: " << X << " gives no interval, at least 2 spectra are needed");
        return FALSE;
    }
    // Every x scale value must be finite, but only the first two set the interval; startTime is
    // left as it is.
    for (unsigned long i = 0; i < X; ++i)
        if (!std::isfinite(grid.getXScale(i))) {
            QV_WARNING("_readFileGrid() x scale value " << i << " is " << grid.getXScale(i)
                       << ", not a time: " << path.getString());
            return FALSE;
        }
    const float step = grid.getXScale(1) - grid.getXScale(0);
    // The difference of two finite floats can still overflow to infinity.
    if (!std::isfinite(step)) {
        QV_WARNING("_readFileGrid() x scale gives the interval " << step << ": " << path.getString());
        return FALSE;
    }
    // Positions are computed and checked in a buffer before any field changes, so a refused grid
    // leaves dim2 and interval untouched.
    std::vector<float> positions(Y);
    for (unsigned long j = 0; j < Y; ++j) {
        positions[j] = __frequency_log__(grid.YScale[j]);
        if (!std::isfinite(positions[j])) {
            QV_WARNING("_readFileGrid() y scale value " << j << " (" << grid.YScale[j]
                       << ") gives the position " << positions[j] << ": " << path.getString());
            return FALSE;
        }
    }

    interval.setValue(step);
    dim2.setValues(0, (int)Y, positions.data());
    dim2.setNum((int)Y);
    // With Y entries in dim2 and X * Y values, getNum yields X steps. Cells are copied in stored
    // order, so step i reads from cell i * Y onward.
    data.setNum((int)(X * Y));
    float *values = data.startEditing();
    const cpx *cells = grid.Data;
    for (unsigned long k = 0; k < X * Y; ++k) {
        float v = __dB__(cells[k].mag);
        // Levels below -1000000, including the minus infinity of a zero magnitude, become -10;
        // levels above 1000 are capped at 1000.
        if (v < -1000000.0f)
            v = -10.0f;
        if (v > 1000.0f)
            v = 1000.0f;
        values[k] = v;
    }
    data.finishEditing();
    return TRUE;
}

namespace {

const char *scalingName(int scaling)
{
    static const char *const names[] = {"UNKNOWN", "NO_SCALING", "LOG", "DB", "PITCH", "BARK", "ERB"};
    // Maps the numbers 0 to 6 onto these names for warnings; any other number prints ?.
    return scaling >= 0 && scaling <= 6 ? names[scaling] : "?";
}

bool isRealScalar(const Matrix *mx)
{
    // A usable single value has one row, one column, a real full matrix and a real part.
    return mxGetM(mx) == 1 && mxGetN(mx) == 1 && !mxIsComplex(mx) && mxIsFull(mx) && mxGetPr(mx) != nullptr;
}

} // namespace

SbBool qvData2RNFloatFile::_readFileMatlab(const SbString path)
{
    SbBool result = FALSE;
    MATFile *mf = matOpen(path.getString(), "r");
    if (!mf) {
        QV_WARNING("_readFileMatlab: Can't open file " << path.getString() << "as a matlab file!");
        return FALSE;
    }
    // The first matrix in the file is the data, whatever its name.
    Matrix *values = matGetNextMatrix(mf);
    if (!values) {
        QV_WARNING("_readFileMatlab: No matMatrixData found in file!");
        matClose(mf);
        return FALSE;
    }
    QV_WARNING("_readFileMatlab: readmatMatrixData");
    std::cerr << "Name: " << mxGetName(values) << std::endl
              << "N: " << mxGetN(values) << std::endl
              << "M: " << mxGetM(values) << std::endl;
    if (mxIsComplex(values))
        std::cerr << " is Complex !! " << std::endl;
    if (mxIsFull(values))
        std::cerr << " is Full !! " << std::endl;

    // Each column is a time step: a matrix without columns, or a sparse
    // one (its storage is not one value per row and column), gives none.
    const int M = mxGetM(values), N = mxGetN(values);
    const long count = (long)M * N;
    if (!mxIsFull(values) || count == 0 || mxGetPr(values) == nullptr) {
        QV_WARNING("_readFileMatlab: matMatrixData " << mxGetName(values) << " is "
                   << (mxIsFull(values) ? "empty" : "sparse") << ", no data!");
        mxFreeMatrix(values);
        matClose(mf);
        return FALSE;
    }
    // Values are taken in storage order, column after column. For example, with M = 3 rows, row 1
    // of column 2 is value 7, and getValue(2, 1) reads it because dim2 gets M entries.
    const double *real = mxGetPr(values);
    data.setNum((int)count);
    {
        float *out = data.startEditing();
        const int scaling = dataScaling.getValue();
        for (long k = 0; k < count; ++k) {
            float x = (float)real[k];
            // Values below -1000000 become -20 before scaling. LOG and DB both store log10(x * x);
            // PITCH, BARK and ERB leave the value unchanged and warn.
            if (x < -1000000.0f)
                x = -20.0f;
            switch (scaling) {
            case UNKNOWN:
            case NO_SCALING:
                break;
            case LOG:
            case DB:
                x = log10f(x * x);
                break;
            default:
                QV_WARNING("_readFileMatlab: Unknown enumeration value of field 'dataScaling'");
                break;
            }
            out[k] = x;
        }
        data.finishEditing();
    }

    Matrix *step = matGetMatrix(mf, "Interval");
    // The file's Interval is used only while the field has no value set by the scene.
    if (step && interval.isDefault()) {
        QV_WARNING("_readFileMatlab: read matMatrixInterval");
        if (!isRealScalar(step)) {
            QV_WARNING("_readFileMatlab: Variable 'Interval' is not of size 1x1 !");
        } else if (!std::isfinite((float)mxGetPr(step)[0])) {
            QV_WARNING("_readFileMatlab: Variable 'Interval' is " << (float)mxGetPr(step)[0]
                       << ", not a finite number !");
        } else {
            interval.setValue((float)mxGetPr(step)[0]);
            std::cerr << "Interval Value: " << interval.getValue() << std::endl;
            result = TRUE;
        }
    } else {
        QV_WARNING("_readFileMatlab: No matMatrixInterval found in file  or not used!");
    }
    // An interval the scene gives is as good as the file's.
    const float sceneStep = interval.getValue();
    // result turns TRUE from a usable interval, from the file or the scene, or further down from a
    // usable SampleFreq. With neither, the read counts as failed.
    if (!interval.isDefault() && sceneStep > 0.0f && std::isfinite(sceneStep))
        result = TRUE;

    // Without a usable SampleFreq, positions are spread as for a rate of 44100.
    double rate = 44100.0;
    Matrix *freq = matGetMatrix(mf, "SampleFreq");
    if (freq) {
        QV_WARNING("_readFileMatlab: read matrix!");
        if (!isRealScalar(freq)) {
            QV_WARNING("_readFileMatlab: Variable 'SampleFreq' is not of size 1x1 !");
        } else if (!(mxGetPr(freq)[0] > 0.0 && std::isfinite((float)(mxGetPr(freq)[0] / 2.0)))) {
            // Positions run up to half the rate, in single precision.
            QV_WARNING("_readFileMatlab: Variable 'SampleFreq' is " << mxGetPr(freq)[0]
                       << ", not a usable rate !");
        } else {
            rate = mxGetPr(freq)[0];
            result = TRUE;
        }
    } else {
        QV_WARNING("_readFileMatlab: No matMatrixSampleFreq found in file,  take default!");
    }
    std::cerr << "SampleFreq Value: " << rate << std::endl;

    int scaling = dim2Scaling.getValue();
    // Out-of-range values fall back to NO_SCALING, which leaves frequencies as they are.
    if (scaling < UNKNOWN || scaling > ERB) {
        QV_WARNING("_readFileMatlab: Unknown enumeration value of field 'dim2Scaling'");
        scaling = NO_SCALING;
    }
    dim2.setNum(M);
    float *positions = dim2.startEditing();
    // Rows spread evenly from 0 up to just below half the rate. For example, rate 44100 and M =
    // 441 give 50 per row, so row 2 sits at 100, which DB turns into 20 * log10(10000) = 80.
    const double spacing = rate / M / 2.0;
    for (int i = 0; i < M; ++i) {
        float f = (float)(i * spacing);
        // Row 0 keeps 0 under DB, because __frequency_log__ of 0 is minus infinity.
        if (scaling == DB) {
            // The level of the frequency, as the positions of grid files.
            if (f != 0.0f)
                f = __frequency_log__(f);
        } else {
            f = frequencyPosition(scaling, f);
        }
        positions[i] = f;
    }
    dim2.finishEditing();
    // Non-finite positions fail the read only when it has not already failed; readFile then tries
    // the grid format.
    for (int i = 0; i < M && result; ++i)
        if (!std::isfinite(positions[i])) {
            QV_WARNING("_readFileMatlab: dim2 value " << i << " is " << positions[i] << " with dim2Scaling "
                       << scalingName(scaling));
            result = FALSE;
        }

    mxFreeMatrix(values);
    mxFreeMatrix(step);
    mxFreeMatrix(freq);
    matClose(mf);
    return result;
}

// Maps a frequency to a position for LOG, PITCH, BARK and ERB; any other scaling returns f
// unchanged.
float qvData2RNFloatFile::frequencyPosition(int scaling, float f)
{
    switch (scaling) {
    case LOG:
    case PITCH:
        // f = 0 is kept to avoid log10 of zero. For example, f = 254.18 gives log10(2) / log10(2)
        // = 1.
        if (f != 0.0f)
            f = log10f((float)((double)f / 127.09)) / log10f(2.0f);
        break;
    case BARK:
        // f = 0 is kept, because 1960 / f would divide by zero.
        if (f != 0.0f)
            f = (float)(26.81 / (double)(1.0f + (float)(1960.0 / f)) - 0.53);
        break;
    case ERB:
        // No zero guard is needed, since f + 312 and f + 14675 are positive for the non-negative
        // frequencies _readFileMatlab passes in.
        f = (float)(11.17 * (double)logf((f + 312.0f) / (f + 14675.0f)) + 43.0);
        break;
    default:
        break;
    }
    return f;
}

/*
 * Keeps three distances that go to and from a file as 12 bytes of big-endian floats, plus two
 * dimension names and two indices shown only by debug. write and read both trace the distances to
 * stderr. read ignores whether the stream held all 12 bytes, while readDistances returns that
 * result for derived readers.
 */
#include <misc/d3d_base.h>

#include <misc/byteorder.h>

#include <cstdio>
#include <iostream>

// Default distances are 2, 0.1 and 0; both dimension names start as empty strings.
D3D_Base::D3D_Base() : distx(2.0f), disty(0.1f), distz(0.0f), aktx(0), akty(0)
{
    dimx_name[0] = '\0';
    dimy_name[0] = '\0';
}

int D3D_Base::write(std::ofstream &out)
{
    unsigned char bytes[12];
    qvByteOrder::floatToBigEndian(distx, bytes);
    qvByteOrder::floatToBigEndian(disty, bytes + 4);
    qvByteOrder::floatToBigEndian(distz, bytes + 8);
    // Layout is distx, disty, distz, four bytes each, in big-endian order whatever the host's
    // order.
    out.write((const char *)bytes, sizeof bytes);
    std::cerr << "write to file:" << std::endl
              << " distx " << distx << "/" << sizeof(float) << std::endl
              << " disty " << disty << std::endl
              << " distz " << distz << std::endl;
    return 1;
}

int D3D_Base::read(std::ifstream &in)
{
    readDistances(in);
    traceRead();
    return 1;
}

bool D3D_Base::readDistances(std::istream &in)
{
    // Zero-filled so that bytes a short stream does not supply are decoded from zeros instead of
    // leftover stack contents.
    unsigned char bytes[12] = {0};
    in.read((char *)bytes, sizeof bytes);
    const bool whole = in.gcount() == (std::streamsize)sizeof bytes;
    distx = qvByteOrder::floatFromBigEndian(bytes);
    disty = qvByteOrder::floatFromBigEndian(bytes + 4);
    distz = qvByteOrder::floatFromBigEndian(bytes + 8);
    // All three fields are overwritten even when the stream ended early; false reports only that
    // fewer than 12 bytes arrived.
    return whole;
}

void D3D_Base::traceRead() const
{
    std::cerr << "read from file:" << std::endl
              << " distx " << distx << std::endl
              << " disty " << disty << std::endl
              << " distz " << distz << std::endl;
}

void D3D_Base::debug()
{
    printf("Distance:  \t%f, %f\n", distx, disty);
    printf("Dimension: \t%s, %s\n", dimx_name, dimy_name);
    printf("akt. Index:\t%d, %d\n", (int)aktx, (int)akty);
}

// The override list every kernel class declares, in the interface's order. Included inside each
// kernel class body so the five classes cannot drift apart.
    void vBiquadProcess(double* io, unsigned nFrames, const double* coefficients, double* state,
                                unsigned nSections) const override;
    unsigned vBiquadProcess2Guarded(const double* in0, const double* in1, double* out0, double* out1,
                                    unsigned nFrames, const double* coefficients0, const double* coefficients1,
                                    double* state0, double* state1, unsigned nSections) const override;
    unsigned vBiquadProcess4Guarded(const double* const* in, double* const* out, unsigned nFrames,
                                    const double* const* coefficients, double* const* state,
                                    unsigned nSections) const override;
    unsigned vBiquadChainsGuarded(const double* const* in, double* const* out, unsigned nFrames,
                                  const double* const* coefficients, double* const* state, unsigned length0,
                                  unsigned length1) const override;
    void vBiquadProcess2(double* io0, double* io1, unsigned nFrames, const double* coefficients0,
                         const double* coefficients1, double* state0, double* state1,
                         unsigned nSections) const override;
    void vBiquadProcess(float* io, unsigned nFrames, const float* coefficients, float* state,
                                unsigned nSections) const override;

    unsigned getAlignment() const override;
    bool getIsAligned(const float* p) const override;
    bool getIsAligned(const double* p) const override;
    unsigned getNumParallel(const float*) const override;
    unsigned getNumParallel(const double*) const override;

    void mean(const float* x, float* out, unsigned n) const override;
    void mean(const double* x, double* out, unsigned n) const override;
    void meanSq(const float* x, float* out, unsigned n) const override;
    void meanSq(const double* x, double* out, unsigned n) const override;
    void sumSq(const float* x, float* out, unsigned n) const override;
    void sumSq(const double* x, double* out, unsigned n) const override;
    void svDiv(float s, const float* x, float* out, unsigned n) const override;
    void svDiv(double s, const double* x, double* out, unsigned n) const override;
    void vAbs(const float* x, float* out, unsigned n) const override;
    void vAbs(const double* x, double* out, unsigned n) const override;
    void vAdd(const float* x, float* io, unsigned n) const override;
    void vAdd(const double* x, double* io, unsigned n) const override;
    void vAdd(const float* a, const float* b, float* out, unsigned n) const override;
    void vAdd(const double* a, const double* b, double* out, unsigned n) const override;
    void vAddMul(const float* a, const float* b, const float* c, float* out, unsigned n) const override;
    void vAddMul(const double* a, const double* b, const double* c, double* out, unsigned n) const override;
    void vComplexToReal(const float* interleaved, float* re, float* im, unsigned n) const override;
    void vComplexToReal(const double* interleaved, double* re, double* im, unsigned n) const override;
    void vComplexToReal(const QZVComplex<float>* z, float* re, float* im, unsigned n) const override;
    void vComplexToReal(const QZVComplex<double>* z, double* re, double* im, unsigned n) const override;
    void vConv(const float* a, int strideA, const float* f, int strideF, float* out, int strideOut,
                       unsigned nOut, unsigned nF) const override;
    void vConv(const double* a, int strideA, const double* f, int strideF, double* out, int strideOut,
                       unsigned nOut, unsigned nF) const override;
    void vCopySign(const float* a, const float* b, float* out, unsigned n) const override;
    void vCopySign(const double* a, const double* b, double* out, unsigned n) const override;
    void vCrossfade(const float* a, const float* b, const float* c, float* out, unsigned n) const override;
    void vCrossfade(const double* a, const double* b, const double* c, double* out,
                            unsigned n) const override;
    void vDiv(const float* a, const float* b, float* out, unsigned n) const override;
    void vDiv(const double* a, const double* b, double* out, unsigned n) const override;
    void dotProduct(const float* a, const float* b, float* out, unsigned n) const override;
    void dotProduct(const double* a, const double* b, double* out, unsigned n) const override;
    void dotProduct2(const float* a, const float* b, const float* c, float* out1, float* out2,
                             unsigned n) const override;
    void dotProduct2(const double* a, const double* b, const double* c, double* out1, double* out2,
                             unsigned n) const override;
    void dotProducts(const float* a, const unsigned* aOffset, const float* b, const unsigned* bOffset,
                     const unsigned* n, float* out, unsigned count) const override;
    void dotProducts(const double* a, const unsigned* aOffset, const double* b, const unsigned* bOffset,
                     const unsigned* n, double* out, unsigned count) const override;
    void dotProducts2(const float* a, const unsigned* aOffset, const float* b1, const float* b2,
                      const unsigned* bOffset, const unsigned* n, float* out1, float* out2,
                      unsigned count) const override;
    void dotProducts2(const double* a, const unsigned* aOffset, const double* b1, const double* b2,
                      const unsigned* bOffset, const unsigned* n, double* out1, double* out2,
                      unsigned count) const override;

    int64_t getDAZFTZMask() const override;
    int64_t getCSR() const override;
    void setCSR(int64_t value) const override;
    void setDAZFTZ(bool on) const override;

    void vClip(const float* x, float lo, float hi, float* out, unsigned n) const override;
    void vClip(const double* x, double lo, double hi, double* out, unsigned n) const override;
    void vClr(float* out, unsigned n) const override;
    void vClr(double* out, unsigned n) const override;
    void vDownsample(const float* x, int step, const float* f, unsigned nF, float* out,
                             unsigned nOut) const override;
    void vDownsample(const double* x, int step, const double* f, unsigned nF, double* out,
                             unsigned nOut) const override;
    void vDownsample2(const float* x1, const float* x2, int step, const float* f, unsigned nF,
                              float* out1, float* out2, unsigned nOut) const override;
    void vDownsample2(const double* x1, const double* x2, int step, const double* f, unsigned nF,
                              double* out1, double* out2, unsigned nOut) const override;
    void vFill(float* out, float value, unsigned n) const override;
    void vFill(double* out, double value, unsigned n) const override;
    void vFloor(const float* x, float* out, unsigned n) const override;
    void vFloor(const double* x, double* out, unsigned n) const override;
    void vFrac(const float* x, float* out, unsigned n) const override;
    void vFrac(const double* x, double* out, unsigned n) const override;
    void vInterpQuad(const float* table, const float* pos, float* out, unsigned n) const override;
    void vInterpQuad(const double* table, const double* pos, double* out, unsigned n) const override;
    void vMax(const float* a, const float* b, float* out, unsigned n) const override;
    void vMax(const double* a, const double* b, double* out, unsigned n) const override;
    void vMaxMag(const float* a, const float* b, float* out, unsigned n) const override;
    void vMaxMag(const double* a, const double* b, double* out, unsigned n) const override;
    void vMidSide(const float* a, const float* b, float* sum, float* diff, unsigned n,
                          bool halve) const override;
    void vMidSide(const double* a, const double* b, double* sum, double* diff, unsigned n,
                          bool halve) const override;
    void vMul(const float* x, float* io, unsigned n) const override;
    void vMul(const double* x, double* io, unsigned n) const override;
    void vMul(const float* a, const float* b, float* out, unsigned n) const override;
    void vMul(const double* a, const double* b, double* out, unsigned n) const override;
    void vMul(const int* a, const float* b, int* out, unsigned n) const override;
    void vMul(const int* a, const double* b, int* out, unsigned n) const override;
    void vMulAdd(const float* a, const float* b, const float* c, float* out, unsigned n) const override;
    void vMulAdd(const double* a, const double* b, const double* c, double* out, unsigned n) const override;
    void vMulMul(const float* a, const float* b, const float* c, float* out, unsigned n) const override;
    void vMulMul(const double* a, const double* b, const double* c, double* out, unsigned n) const override;
    void vMulMulAdd(const float* a, const float* b, const float* c, const float* d, float* out,
                            unsigned n) const override;
    void vMulMulAdd(const double* a, const double* b, const double* c, const double* d, double* out,
                            unsigned n) const override;
    void vMulMulSub(const float* a, const float* b, const float* c, const float* d, float* out,
                            unsigned n) const override;
    void vMulMulSub(const double* a, const double* b, const double* c, const double* d, double* out,
                            unsigned n) const override;
    void vMulSub(const float* a, const float* b, const float* c, float* out, unsigned n) const override;
    void vMulSub(const double* a, const double* b, const double* c, double* out, unsigned n) const override;
    void vNeg(const float* x, float* out, unsigned n) const override;
    void vNeg(const double* x, double* out, unsigned n) const override;
    void vPoly(const float* x, const float* coefficients, unsigned nCoefficients, float* out,
                       unsigned n) const override;
    void vPoly(const double* x, const double* coefficients, unsigned nCoefficients, double* out,
                       unsigned n) const override;
    void vRec(const float* x, float* out, unsigned n) const override;
    void vRec(const double* x, double* out, unsigned n) const override;
    void vsDiv(const float* x, float s, float* out, unsigned n) const override;
    void vsDiv(const double* x, double s, double* out, unsigned n) const override;
    void vSignSplit(const float* x, float* pos, float* neg, unsigned n, bool negate) const override;
    void vSignSplit(const double* x, double* pos, double* neg, unsigned n, bool negate) const override;
    void vSortIndex(const float* values, int* idx, unsigned n, bool ascending) const override;
    void vSortIndex(const double* values, int* idx, unsigned n, bool ascending) const override;
    void vSub(const float* a, const float* b, float* out, unsigned n) const override;
    void vSub(const double* a, const double* b, double* out, unsigned n) const override;
    void vsAdd(const float* x, float s, float* out, unsigned n) const override;
    void vsAdd(const double* x, double s, double* out, unsigned n) const override;
    void vsAdd(const int* x, int s, int* out, unsigned n) const override;
    void vsMul(const float* x, float s, float* out, unsigned n) const override;
    void vsMul(const double* x, double s, double* out, unsigned n) const override;
    void vsMul(const int* x, int s, int* out, unsigned n) const override;
    void vsMulAdd(const float* a, float s, const float* b, float* out, unsigned n) const override;
    void vsMulAdd(const double* a, double s, const double* b, double* out, unsigned n) const override;
    void vsMulsAdd(const float* a, float s, float t, float* out, unsigned n) const override;
    void vsMulsAdd(const double* a, double s, double t, double* out, unsigned n) const override;
    void vsMulsMulAdd(const float* a, float s, const float* b, float t, float* out,
                              unsigned n) const override;
    void vsMulsMulAdd(const double* a, double s, const double* b, double t, double* out,
                              unsigned n) const override;
    void vSubMul(const float* a, const float* b, const float* c, float* out, unsigned n) const override;
    void vSubMul(const double* a, const double* b, const double* c, double* out, unsigned n) const override;
    void vSubsMul(const float* a, const float* b, float s, float* out, unsigned n) const override;
    void vSubsMul(const double* a, const double* b, double s, double* out, unsigned n) const override;
    void vSq(float* io, unsigned n) const override;
    void vSq(double* io, unsigned n) const override;
    void vSq(const float* x, float* out, unsigned n) const override;
    void vSq(const double* x, double* out, unsigned n) const override;
    void vSwap(float* a, float* b, unsigned n) const override;
    void vSwap(double* a, double* b, unsigned n) const override;
    void vTabi(const float* x, float scale, float offset, const float* table, unsigned tableLength,
                       float* out, unsigned n) const override;
    void vTabi(const double* x, double scale, double offset, const double* table,
                       unsigned tableLength, double* out, unsigned n) const override;
    void vTabiExtrp(const float* x, float scale, float offset, const float* table,
                            unsigned tableLength, float* out, unsigned n) const override;
    void vTabiExtrp(const double* x, double scale, double offset, const double* table,
                            unsigned tableLength, double* out, unsigned n) const override;
    void vThreshold(const float* x, float t, float* out, unsigned n) const override;
    void vThreshold(const double* x, double t, double* out, unsigned n) const override;
    void vThreshSignedConst(const float* x, float t, float c, float* out, unsigned n) const override;
    void vThreshSignedConst(const double* x, double t, double c, double* out, unsigned n) const override;
    void vSignedThreshold(const float* x, float t, float* out, unsigned n) const override;
    void vSignedThreshold(const double* x, double t, double* out, unsigned n) const override;
    void vTri(const float* x, float a, float b, float* out, unsigned n) const override;
    void vTri(const double* x, double a, double b, double* out, unsigned n) const override;
    void vTriNorm(const float* x, float* out, unsigned n) const override;
    void vTriNorm(const double* x, double* out, unsigned n) const override;
    void zvAdd(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* outRe,
                       float* outIm, unsigned n) const override;
    void zvAdd(const double* aRe, const double* aIm, const double* bRe, const double* bIm,
                       double* outRe, double* outIm, unsigned n) const override;
    void zvMul(const QZVComplex<float>* a, const QZVComplex<float>* b, QZVComplex<float>* out,
                       unsigned n) const override;
    void zvMul(const QZVComplex<double>* a, const QZVComplex<double>* b, QZVComplex<double>* out,
                       unsigned n) const override;
    void zvMul(const QZVSplitComplex<float>* a, const QZVSplitComplex<float>* b,
                       const QZVSplitComplex<float>* out, unsigned n) const override;
    void zvMul(const QZVSplitComplex<double>* a, const QZVSplitComplex<double>* b,
                       const QZVSplitComplex<double>* out, unsigned n) const override;
    void zvMul(QZVSplitComplex<float>* io, const QZVSplitComplex<float>* b, unsigned n) const override;
    void zvMul(QZVSplitComplex<double>* io, const QZVSplitComplex<double>* b, unsigned n) const override;
    void zvMulAdd(const QZVComplex<float>* a, const QZVComplex<float>* b, QZVComplex<float>* io,
                          unsigned n) const override;
    void zvMulAdd(const QZVComplex<double>* a, const QZVComplex<double>* b, QZVComplex<double>* io,
                          unsigned n) const override;
    void zvMulAdd(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* ioRe,
                          float* ioIm, unsigned n) const override;
    void zvMulAdd(const double* aRe, const double* aIm, const double* bRe, const double* bIm,
                          double* ioRe, double* ioIm, unsigned n) const override;
    void zvMulAddSum(const float* const* aRe, const float* const* aIm, const float* const* bRe,
                     const float* const* bIm, unsigned count, float* ioRe, float* ioIm, unsigned n,
                     bool fromZero, bool packed) const override;
    void zvMulAddSum(const double* const* aRe, const double* const* aIm, const double* const* bRe,
                     const double* const* bIm, unsigned count, double* ioRe, double* ioIm, unsigned n,
                     bool fromZero, bool packed) const override;
    void zvMulAddSum2(const float* const* a0Re, const float* const* a0Im, const float* const* a1Re,
                      const float* const* a1Im, const float* const* bRe, const float* const* bIm, unsigned count,
                      float* io0Re, float* io0Im, float* io1Re, float* io1Im, unsigned n, bool fromZero,
                      bool packed) const override;
    void zvMulAddSumSlots(const float* const* const* x, unsigned blocks, const float* const* b, unsigned count,
                          unsigned stride, float* const* io, unsigned n, bool fromZero, bool packed) const override;
    void zvMulAdd2(const float* aRe, const float* aIm, const float* bRe, const float* bIm,
                           const float* cRe, const float* cIm, float* o1Re, float* o1Im, float* o2Re,
                           float* o2Im, unsigned n) const override;
    void zvMulAdd2(const double* aRe, const double* aIm, const double* bRe, const double* bIm,
                           const double* cRe, const double* cIm, double* o1Re, double* o1Im, double* o2Re,
                           double* o2Im, unsigned n) const override;


namespace gpr::test {
namespace {

// The adapter adds trailer bytes to every frame; "ETH CORR" takes them off again. The receive thread uses
// the value read when the adapter was opened.
TEST_F(LinkTest, EthCorrIsTakenWhenTheAdapterOpens) {
    ScriptedUnit unit(pair);
    unit.before = [](const Command& c, ScriptedUnit& u) {
        std::vector<std::vector<uint8_t>> frames;
        if (c.cmd == 14) {
            FrameSpec s;
            s.pk = u.NextPk();
            s.payload = WordsBe(TraceRecord(0, 1, 30));
            frames.push_back(BuildFrame(s));
        }
        return frames;
    };
    pair.SetAppendBytes(4);
    settings.ethCorr = 4;
    ASSERT_EQ(eth.eth_Init(), 0);
    settings.ethCorr = 0;  // changed while open: not used until the next open
    ASSERT_EQ(eth.cmd_inject(14, 0, 1), 0);
    RingRecord rec;
    ASSERT_EQ(ReadRecord(eth.data_ring(), rec), RecordRead::Record);
    EXPECT_EQ(rec.SampleCount(), 30);

    eth.eth_Stop();
    ASSERT_EQ(eth.eth_Init(), 0);  // now 0: the trailer bytes are taken for the packet's own trailer
    ASSERT_EQ(eth.cmd_inject(14, 0, 1), 0);
    EXPECT_NE(ReadRecord(eth.data_ring(), rec), RecordRead::Record);
}

}  // namespace
}  // namespace gpr::test
